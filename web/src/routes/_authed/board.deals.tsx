import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/deals",
  validateSearch: searchRules.tabbed,
  beforeLoad: ({ context }) => requireFeature("board", context),
  loaderDeps: ({ search }) => search,
  loader: ({ context, deps }) =>
    void import("@/features/deals/api").then(({ dealListQueryOptions, dealListTab }) =>
      context.queryClient.prefetchInfiniteQuery(dealListQueryOptions(dealListTab(deps.tab))),
    ),
  component: lazyRouteComponent(() => import("@/features/deals/deals-page"), "DealsPage"),
});
