import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { openingQueryOptions } from "@/features/openings/api";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "openings/$openingId",
  loader: ({ context, params }) => void context.queryClient.prefetchQuery(openingQueryOptions(params.openingId)),
  component: lazyRouteComponent(() => import("@/features/openings/opening-page"), "OpeningPage"),
});
