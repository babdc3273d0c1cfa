import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "extras",
  validateSearch: searchRules.extras,
  component: lazyRouteComponent(() => import("@/features/extras/extras-page"), "ExtrasPage"),
});
