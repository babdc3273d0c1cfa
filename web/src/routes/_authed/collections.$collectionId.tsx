import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { collectionQueryOptions, coverageQueryOptions } from "@/features/collections/api";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "collections/$collectionId",
  validateSearch: searchRules.collection,
  loader: ({ context, params }) => {
    void context.queryClient.prefetchQuery(collectionQueryOptions(params.collectionId));
    void context.queryClient.prefetchQuery(coverageQueryOptions(params.collectionId));
  },
  component: lazyRouteComponent(() => import("@/features/collections/collection-page"), "CollectionPage"),
});
