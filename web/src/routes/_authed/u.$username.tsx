import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { profileQueryOptions } from "@/features/friends/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "u/$username",
  loader: ({ context, params }) => void context.queryClient.prefetchQuery(profileQueryOptions(params.username)),
  component: lazyRouteComponent(() => import("@/features/friends/profile-page"), "ProfilePage"),
});
