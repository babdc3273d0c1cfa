import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "badges",
  component: lazyRouteComponent(() => import("@/features/home/badges-page"), "BadgesPage"),
});
