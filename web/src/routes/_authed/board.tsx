import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { boardQueryOptions, boardSearch } from "@/features/board/api";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board",
  validateSearch: boardSearch,
  beforeLoad: ({ context }) => requireFeature("board", context),
  loaderDeps: ({ search }) => search,
  loader: async ({ context, deps }) => void (await context.queryClient.prefetchInfiniteQuery(boardQueryOptions(deps))),
  component: lazyRouteComponent(() => import("@/features/board/board-page"), "BoardPage"),
});
