import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "price-check",
  component: lazyRouteComponent(() => import("@/features/scan/price-check-page"), "PriceCheckPage"),
});
