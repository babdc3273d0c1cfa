import { createRoute, lazyRouteComponent, redirect } from "@tanstack/react-router";
import { storedSort } from "@/features/collections";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "collections/$collectionId",
  validateSearch: searchRules.collection,
  // A sort chosen earlier for this collection comes back when the page opens without one.
  beforeLoad: ({ params, search }) => {
    const sort = search.sort ? null : storedSort(params.collectionId);
    if (sort) throw redirect({ to: "/collections/$collectionId", params, search: { ...search, sort }, replace: true });
  },
  loader: ({ context, params }) => {
    void import("@/features/collections/api").then(({ collectionQueryOptions, coverageQueryOptions }) => {
      void context.queryClient.prefetchQuery(collectionQueryOptions(params.collectionId));
      void context.queryClient.prefetchQuery(coverageQueryOptions(params.collectionId));
    });
  },
  component: lazyRouteComponent(() => import("@/features/collections/collection-page"), "CollectionPage"),
});
