import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "settings",
  validateSearch: searchRules.settings,
  component: lazyRouteComponent(() => import("@/features/settings/settings-page")),
});
