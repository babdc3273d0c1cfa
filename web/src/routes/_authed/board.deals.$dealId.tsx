import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/deals/$dealId",
  beforeLoad: ({ context }) => requireFeature("board", context),
  // The screen's queries live with its code; both load at once.
  loader: ({ context, params }) =>
    void import("@/features/deals/api").then(({ dealQueryOptions }) =>
      context.queryClient.prefetchQuery(dealQueryOptions(params.dealId)),
    ),
  component: lazyRouteComponent(() => import("@/features/deals/deal-page"), "DealPage"),
});
