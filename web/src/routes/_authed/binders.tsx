import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { bindersQueryOptions } from "@/features/binders/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "binders",
  loader: ({ context }) => void context.queryClient.prefetchQuery(bindersQueryOptions),
  component: lazyRouteComponent(() => import("@/features/binders/binders-page"), "BindersPage"),
});
