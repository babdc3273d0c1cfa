import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as rootRoute } from "./__root";

// A shared view, shown without the app's frame and open without an account.
export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "s/$token",
  component: lazyRouteComponent(() => import("@/features/friends/shared-page"), "SharedPage"),
});
