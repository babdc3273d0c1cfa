import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "openings/$openingId",
  loader: ({ context, params }) =>
    void import("@/features/openings/api").then(({ openingQueryOptions }) =>
      context.queryClient.prefetchQuery(openingQueryOptions(params.openingId)),
    ),
  component: lazyRouteComponent(() => import("@/features/openings/opening-page"), "OpeningPage"),
});
