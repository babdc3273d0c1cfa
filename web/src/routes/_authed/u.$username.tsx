import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "u/$username",
  loader: ({ context, params }) =>
    void import("@/features/friends/api").then(({ profileQueryOptions }) =>
      context.queryClient.prefetchQuery(profileQueryOptions(params.username)),
    ),
  component: lazyRouteComponent(() => import("@/features/friends/profile-page"), "ProfilePage"),
});
