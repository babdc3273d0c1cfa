import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { binderChunkQueryOptions } from "@/features/binders/api";
import { chunkOf } from "@/features/binders/model";
import { Route as authedRoute } from "../_authed";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "binders/$binderId",
  validateSearch: searchRules.binder,
  loaderDeps: ({ search }) => ({ page: search.page }),
  loader: ({ context, params, deps }) =>
    void context.queryClient.prefetchQuery(binderChunkQueryOptions(params.binderId, chunkOf((deps.page ?? 1) - 1))),
  component: lazyRouteComponent(() => import("@/features/binders/binder-page"), "BinderPage"),
});
