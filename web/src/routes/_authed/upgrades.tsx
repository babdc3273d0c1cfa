import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "upgrades",
  component: lazyRouteComponent(() => import("@/features/collections/upgrades-page"), "UpgradesPage"),
});
