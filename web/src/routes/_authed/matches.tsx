import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { matchesQueryOptions } from "@/features/board/api";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "matches",
  beforeLoad: ({ context }) => requireFeature("board", context),
  loader: ({ context }) => void context.queryClient.prefetchQuery(matchesQueryOptions),
  component: lazyRouteComponent(() => import("@/features/board/matches-page"), "MatchesPage"),
});
