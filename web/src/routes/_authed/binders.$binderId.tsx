import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { binderPagesQueryOptions } from "@/features/binders/api";
import { Route as authedRoute } from "../_authed";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "binders/$binderId",
  validateSearch: searchRules.binder,
  loader: ({ context, params }) => void context.queryClient.prefetchQuery(binderPagesQueryOptions(params.binderId)),
  component: lazyRouteComponent(() => import("@/features/binders/binder-page"), "BinderPage"),
});
