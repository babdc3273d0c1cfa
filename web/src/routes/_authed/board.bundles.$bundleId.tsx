import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { loadOfferPage } from "@/features/board/redirect";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/bundles/$bundleId",
  beforeLoad: ({ context }) => requireFeature("board", context),
  loaderDeps: ({ search }) => search,
  loader: ({ context, params, deps }) => loadOfferPage(context.queryClient, "bundle", params.bundleId, deps),
  component: lazyRouteComponent(() => import("@/features/board/offer-page"), "BundleRoutePage"),
});
