import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { setQueryOptions } from "@/features/catalog/api";
import { Route as authedRoute } from "../_authed";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "sets/$setId",
  validateSearch: searchRules.set,
  loaderDeps: ({ search }) => search,
  loader: async ({ context, params }) => void (await context.queryClient.prefetchQuery(setQueryOptions(params.setId))),
  component: lazyRouteComponent(() => import("@/features/catalog/set-page"), "SetRoutePage"),
});
