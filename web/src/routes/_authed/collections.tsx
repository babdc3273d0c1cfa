import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "collections",
  loader: ({ context }) =>
    void import("@/features/collections/api").then(({ collectionsQueryOptions }) =>
      context.queryClient.prefetchQuery(collectionsQueryOptions),
    ),
  component: lazyRouteComponent(() => import("@/features/collections/collections-page"), "CollectionsPage"),
});
