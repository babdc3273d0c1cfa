import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "wishlists",
  component: lazyRouteComponent(() => import("@/features/wishlists/wishlists-page"), "WishlistsPage"),
});
