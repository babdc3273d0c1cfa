import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as rootRoute } from "./__root";
import { requireFeature } from "./guards";

export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "help/shipping",
  beforeLoad: ({ context }) => requireFeature("tracking", context),
  component: lazyRouteComponent(() => import("@/features/legal/legal-pages"), "ShippingGuidePage"),
});
