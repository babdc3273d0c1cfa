import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { myOffersQueryOptions, myOffersTab } from "@/features/board/api";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/mine",
  validateSearch: searchRules.tabbed,
  beforeLoad: ({ context }) => requireFeature("board", context),
  loaderDeps: ({ search }) => search,
  loader: async ({ context, deps }) =>
    void (await context.queryClient.prefetchInfiniteQuery(myOffersQueryOptions(myOffersTab(deps.tab)))),
  component: lazyRouteComponent(() => import("@/features/board/board-page"), "MyOffersPage"),
});
