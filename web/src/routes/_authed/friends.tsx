import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "friends",
  validateSearch: searchRules.friends,
  loader: ({ context }) => {
    void import("@/features/friends/api").then(({ friendRequestsQueryOptions, friendsQueryOptions }) => {
      void context.queryClient.prefetchQuery(friendsQueryOptions);
      void context.queryClient.prefetchQuery(friendRequestsQueryOptions);
    });
  },
  component: lazyRouteComponent(() => import("@/features/friends/friends-page"), "FriendsPage"),
});
