import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as rootRoute } from "./__root";

export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "help/condition",
  component: lazyRouteComponent(() => import("@/features/legal/legal-pages"), "ConditionGuidePage"),
});
