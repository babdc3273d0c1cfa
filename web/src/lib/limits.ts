// Limits that several screens share. Where a limit mirrors a rule the server enforces, the
// server's rule decides; the client's copy only spares the user a refused request.

/** The longest text a search field takes; the route's search schema allows the same. */
export const SEARCH_TEXT_MAX_LENGTH = 100;

/** How long a search field waits after the last keystroke before it asks the server. */
export const SEARCH_DELAY_MS = 300;

// Lengths, quantities and prices that the server's input rules fix come from @quorvel/domain.
