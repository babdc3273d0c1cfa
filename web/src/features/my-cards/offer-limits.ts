// How many lines an offer holds and copies a line sells, apart from the form so that the
// inventory's reads can use them without loading the form.

/** The most lines a bundle holds. */
export const OFFER_LINES_MAX = 100;
/** The most copies one line of an offer sells. */
export const OFFER_LINE_QUANTITY_MAX = 100;
