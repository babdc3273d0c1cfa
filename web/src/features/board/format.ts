// Texts of the board: people and the names of the trading codes.
import { displayPrice, MAX_OFFER_PHOTOS, OFFER_PHOTO_MAX_BYTES, type Rates } from "@quorvel/domain";
import type { OfferRecord } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";

/** "@" and the username, else the display name, else "Someone". */
export function personName(user: { username?: string | null; displayName?: string | null } | null | undefined): string {
  if (user?.username) return `@${user.username}`;
  if (user?.displayName) return user.displayName;
  return m.board_someone();
}

/**
 * What the offer's cards are worth on the market in the user's currency, by the display-price
 * rule, or null when any card has no price: a partial sum would understate the value.
 */
export function marketValue(
  lines: OfferRecord["lines"],
  currency: string,
  rates: Rates,
): { amount: number; currency: string } | null {
  let total = 0;
  let shown: string | null = null;
  for (const line of lines) {
    const price = displayPrice(line.item.price, currency, rates);
    if (!price) return null;
    total += price.amount * line.quantity;
    shown = price.currency;
  }
  return shown ? { amount: total, currency: shown } : null;
}

/** The name of a code from a table of messages, or the code itself when it is new to this client. */
function named(table: Record<string, () => string>, code: string): string {
  return Object.hasOwn(table, code) ? table[code]!() : code;
}

export const saleFormatName = (format: string): string =>
  named({ fixed: m.sale_fixed, mine: m.sale_mine, dsb: m.sale_dsb, auction: m.sale_auction }, format);

export const saleFormatDescription = (format: string): string =>
  named(
    { fixed: m.sale_desc_fixed, mine: m.sale_desc_mine, dsb: m.sale_desc_dsb, auction: m.sale_desc_auction },
    format,
  );

export const deliveryName = (delivery: string): string =>
  named(
    { meetup: m.board_delivery_meetup, shipping: m.board_delivery_shipping, both: m.board_delivery_both },
    delivery,
  );

export const shippingPayerName = (payer: string): string =>
  named({ buyer: m.board_shipping_buyer, seller: m.board_shipping_seller, split: m.board_shipping_split }, payer);

export const paymentName = (tag: string): string =>
  named(
    {
      gcash: m.payment_gcash,
      maya: m.payment_maya,
      bank_transfer: m.payment_bank_transfer,
      cash_meetup: m.payment_cash_meetup,
      paypal: m.payment_paypal,
      other: m.payment_other,
    },
    tag,
  );

export const statusName = (status: string): string =>
  named(
    {
      active: m.board_status_active,
      closed: m.board_status_closed,
      sold: m.board_status_sold,
      hidden: m.board_status_hidden,
    },
    status,
  );

const ERROR_TEXTS: Record<string, () => string> = {
  request_open: m.board_err_request_open,
  request_line_unavailable: m.board_err_line_unavailable,
  basket_has_unavailable: m.board_err_line_unavailable,
  currency_mismatch: m.board_err_currency_mismatch,
  own_offer: m.board_err_own_offer,
  blocked: m.board_err_blocked,
  offer_format: m.board_err_offer_format,
  proposal_not_open: m.board_err_proposal_not_open,
  proposal_expired: m.board_err_proposal_expired,
  copy_unavailable: m.board_err_copy_unavailable,
  offer_not_active: m.board_err_not_active,
  offer_not_relistable: m.board_err_relist,
  deal_open: m.board_err_relist,
  too_many_relists: m.board_err_too_many_relists,
  too_many_bumps: m.board_err_too_many_bumps,
  trading_paused: m.board_strikes_paused_short,
  proposal_changed: m.board_err_proposal_changed,
  offer_not_in_conversation: m.board_err_not_in_conversation,
  bundle_unavailable: m.board_err_bundle_unavailable,
  invalid_photo: m.board_photos_unreadable,
  unsupported_photo_type: m.board_photos_unreadable,
  too_many_photos: () => m.board_photos_too_many({ count: String(MAX_OFFER_PHOTOS) }),
  payload_too_large: () =>
    m.board_photos_too_large_any({ size: String(Math.round(OFFER_PHOTO_MAX_BYTES / 1_048_576)) }),
  // A running sale refuses changes to its terms and closing without a reason once anyone took part.
  offer_locked: m.sale_err_locked,
  claims_exist: m.sale_err_claims_exist,
};

/** The text of a failed board write: the code's own text, "nothing to change", or the generic one. */
export function boardErrorText(error: unknown): string {
  const e = error as { code?: unknown; message?: unknown } | null;
  const code = typeof e?.code === "string" ? e.code : "";
  if (Object.hasOwn(ERROR_TEXTS, code)) return ERROR_TEXTS[code]!();
  // The server's own message for a conflict lives in `message`; "conflict" alone says nothing.
  if (code === "conflict" && e?.message === "offer_not_active") return m.board_err_not_active();
  if (code === "validation_failed" && e?.message === "nothing to change") return m.board_err_nothing();
  return m.board_err_generic();
}
