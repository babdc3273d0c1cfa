import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { cardsQueryOptions, cardsSearch, setsQueryOptions } from "@/features/catalog/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "cards",
  validateSearch: cardsSearch,
  loaderDeps: ({ search }) => search,
  loader: async ({ context: { queryClient }, deps }) => {
    if (deps.tab === "sets") await queryClient.prefetchQuery(setsQueryOptions);
    else await queryClient.prefetchInfiniteQuery(cardsQueryOptions(deps));
  },
  component: lazyRouteComponent(() => import("@/features/catalog/cards-page"), "CardsPage"),
});
