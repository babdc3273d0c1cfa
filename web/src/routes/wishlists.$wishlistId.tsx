import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { Route as rootRoute } from "./__root";
import { searchRules } from "./search";

// A single wishlist sits outside the signed-in layout (it renders for shared views) but is
// still not public: the root step sends signed-out visitors to sign-in.
export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "wishlists/$wishlistId",
  validateSearch: searchRules.wishlist,
  component: lazyRouteComponent(() => import("@/features/wishlists/wishlist-page"), "WishlistPage"),
});
