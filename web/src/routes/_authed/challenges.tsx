import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { challengesQueryOptions } from "@/features/challenges/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "challenges",
  loader: ({ context }) => void context.queryClient.prefetchQuery(challengesQueryOptions),
  component: lazyRouteComponent(() => import("@/features/challenges/challenges-page"), "ChallengesPage"),
});
