import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { tradeBinderQueryOptions } from "@/features/binders/api";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "u/$username/binder",
  beforeLoad: ({ context }) => requireFeature("board", context),
  loader: ({ context, params }) => void context.queryClient.prefetchQuery(tradeBinderQueryOptions(params.username)),
  component: lazyRouteComponent(() => import("@/features/binders/trade-binder-page"), "TradeBinderPage"),
});
