import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/bundles/new",
  beforeLoad: ({ context }) => requireFeature("board", context),
  component: lazyRouteComponent(() => import("@/features/my-cards/bundle-page"), "NewBundlePage"),
});
