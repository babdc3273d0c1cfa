import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { myOffersQueryOptions, myOffersTab, myProposalsQueryOptions } from "@/features/board/api";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/mine",
  validateSearch: searchRules.tabbed,
  beforeLoad: ({ context }) => requireFeature("board", context),
  loaderDeps: ({ search }) => search,
  loader: async ({ context, deps }) => {
    const tab = myOffersTab(deps.tab);
    if (tab === "requests") await context.queryClient.prefetchQuery(myProposalsQueryOptions("incoming"));
    else await context.queryClient.prefetchInfiniteQuery(myOffersQueryOptions(tab));
  },
  component: lazyRouteComponent(() => import("@/features/board/board-page"), "MyOffersPage"),
});
