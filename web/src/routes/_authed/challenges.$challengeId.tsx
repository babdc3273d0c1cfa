import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "challenges/$challengeId",
  loader: ({ context, params }) =>
    void import("@/features/challenges/api").then(({ challengeQueryOptions }) =>
      context.queryClient.prefetchQuery(challengeQueryOptions(params.challengeId)),
    ),
  component: lazyRouteComponent(() => import("@/features/challenges/challenge-page"), "ChallengePage"),
});
