import { createRoute } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";
import { Route as rootRoute } from "./__root";
import { placeholder } from "./guards";
import { searchRules } from "./search";

// A single wishlist sits outside the signed-in layout (it renders for shared views) but is
// still not public: the root step sends signed-out visitors to sign-in.
export const Route = createRoute({
  getParentRoute: () => rootRoute,
  path: "wishlists/$wishlistId",
  validateSearch: searchRules.wishlist,
  component: placeholder(m.title_wishlist),
});
