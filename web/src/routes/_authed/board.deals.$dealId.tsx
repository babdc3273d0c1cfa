import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { dealQueryOptions } from "@/features/deals/api";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/deals/$dealId",
  beforeLoad: ({ context }) => requireFeature("board", context),
  loader: ({ context, params }) => void context.queryClient.prefetchQuery(dealQueryOptions(params.dealId)),
  component: lazyRouteComponent(() => import("@/features/deals/deal-page"), "DealPage"),
});
