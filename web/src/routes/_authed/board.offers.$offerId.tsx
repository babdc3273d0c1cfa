import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { loadOfferPage } from "@/features/board/redirect";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";
import { searchRules } from "../search";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/offers/$offerId",
  validateSearch: searchRules.offer,
  beforeLoad: ({ context }) => requireFeature("board", context),
  loaderDeps: ({ search }) => search,
  loader: ({ context, params, deps }) => loadOfferPage(context.queryClient, "offer", params.offerId, deps),
  component: lazyRouteComponent(() => import("@/features/board/offer-page"), "OfferRoutePage"),
});
