import { createRoute, lazyRouteComponent, redirect } from "@tanstack/react-router";
import { catalogItemQueryOptions, resolveItemId } from "@/features/catalog/api";
import { Route as authedRoute } from "../_authed";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "items/$itemId",
  validateSearch: searchRules.item,
  loaderDeps: ({ search }) => search,
  loader: async ({ context: { queryClient }, params, deps }) => {
    const canonical = await resolveItemId(
      (id) => queryClient.ensureQueryData(catalogItemQueryOptions(id)),
      params.itemId,
    );
    if (canonical) throw redirect({ to: "/items/$itemId", params: { itemId: canonical }, search: deps, replace: true });
  },
  component: lazyRouteComponent(() => import("@/features/catalog/item-page"), "ItemRoutePage"),
});
