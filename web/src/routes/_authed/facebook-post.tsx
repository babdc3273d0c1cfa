import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "facebook-post",
  validateSearch: searchRules.facebookPost,
  component: lazyRouteComponent(() => import("@/features/board/facebook-post-page"), "FacebookPostPage"),
});
