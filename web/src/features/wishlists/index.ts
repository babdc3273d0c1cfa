// What other features show of wishlists: the heart on card tiles and item pages.
export { WishHeart } from "./wish-heart";
