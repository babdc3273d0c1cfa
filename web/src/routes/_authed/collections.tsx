import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { collectionsQueryOptions } from "@/features/collections/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "collections",
  loader: ({ context }) => void context.queryClient.prefetchQuery(collectionsQueryOptions),
  component: lazyRouteComponent(() => import("@/features/collections/collections-page"), "CollectionsPage"),
});
