import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { strikesQueryOptions } from "@/features/board/api";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "strikes",
  beforeLoad: ({ context }) => requireFeature("board", context),
  loader: ({ context }) => void context.queryClient.prefetchQuery(strikesQueryOptions),
  component: lazyRouteComponent(() => import("@/features/board/strikes-page"), "StrikesPage"),
});
