// Limits that several screens share. Where a limit mirrors a rule the server enforces, the
// server's rule decides; the client's copy only spares the user a refused request.

/** The longest text a search field takes; the route's search schema allows the same. */
export const SEARCH_TEXT_MAX_LENGTH = 100;

/** How long a search field waits after the last keystroke before it asks the server. */
export const SEARCH_DELAY_MS = 300;

/** The longest username the server accepts. */
export const USERNAME_MAX_LENGTH = 24;

/** The longest display name the server accepts. */
export const DISPLAY_NAME_MAX_LENGTH = 60;

/** The most copies one lot may hold; the server refuses a larger quantity. */
export const LOT_QUANTITY_MAX = 1000;

/** The highest price the server takes for a purchase or a disposal. */
export const PRICE_MAX = 100_000_000;
