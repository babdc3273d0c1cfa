import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "challenges",
  loader: ({ context }) =>
    void import("@/features/challenges/api").then(({ challengesQueryOptions }) =>
      context.queryClient.prefetchQuery(challengesQueryOptions),
    ),
  component: lazyRouteComponent(() => import("@/features/challenges/challenges-page"), "ChallengesPage"),
});
