import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { loadEditBundle } from "@/features/my-cards/bundle-load";
import { Route as authedRoute } from "../_authed";
import { requireFeature } from "../guards";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "board/bundles/$bundleId/edit",
  beforeLoad: ({ context }) => requireFeature("board", context),
  loaderDeps: ({ search }) => search,
  loader: ({ context, params }) => loadEditBundle(context.queryClient, params.bundleId),
  component: lazyRouteComponent(() => import("@/features/my-cards/bundle-page"), "EditBundlePage"),
});
