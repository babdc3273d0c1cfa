import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "c/$code",
  beforeLoad: ({ context }) => requireFeature("events", context),
  component: lazyRouteComponent(() => import("@/features/friends/code-page"), "ProfileCodePage"),
});
