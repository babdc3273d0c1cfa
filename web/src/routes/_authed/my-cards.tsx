import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { cardSort, cardsQueryOptions, ownedFilter } from "@/features/my-cards/api";
import { Route as authedRoute } from "../_authed";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "my-cards",
  validateSearch: searchRules.myCards,
  loaderDeps: ({ search }) => search,
  loader: async ({ context, deps }) =>
    void (await context.queryClient.prefetchInfiniteQuery(cardsQueryOptions(ownedFilter(deps), cardSort(deps.sort)))),
  component: lazyRouteComponent(() => import("@/features/my-cards/my-cards-page"), "MyCardsPage"),
});
