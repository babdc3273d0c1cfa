// The texts of a sale's refusals and of the reasons a user cannot take part.
import { m } from "@/paraglide/messages.js";

type Details = Record<string, unknown> | null | undefined;
const num = (v: unknown) => (typeof v === "number" ? String(v) : "0");

const REASONS: Record<string, (d: Details) => string> = {
  signed_out: () => m.sale_reason_signed_out(),
  own_offer: () => m.sale_reason_own_offer(),
  email_not_verified: () => m.sale_reason_email(),
  username_required: () => m.sale_reason_username(),
  facebook_link_required: () => m.sale_reason_facebook(),
  user_banned: () => m.sale_reason_banned(),
  trading_paused: () => m.sale_reason_paused(),
  age_restricted: () => m.sale_reason_age(),
  friends_only: () => m.sale_reason_friends(),
  min_ratings: (d) => m.sale_reason_min_ratings({ needed: num(d?.needed), have: num(d?.have) }),
  offer_not_active: () => m.sale_reason_not_active(),
};

/** Why the user cannot take part in a sale, in the user's words. */
export function ineligibleText(reason: string, details?: Details): string {
  return Object.hasOwn(REASONS, reason) ? REASONS[reason]!(details) : m.sale_reason_other();
}

const ACCOUNT_CODES = new Set([
  "email_not_verified",
  "username_required",
  "facebook_link_required",
  "trading_paused",
  "age_restricted",
  "user_banned",
]);

const REFUSALS: Record<string, (d: Details, money: (minor: number) => string) => string> = {
  offer_not_active: () => m.sale_err_not_active(),
  round_ended: () => m.sale_err_round_ended(),
  own_offer: () => m.sale_reason_own_offer(),
  friends_only: () => m.sale_reason_friends(),
  min_ratings: (d) => m.sale_reason_min_ratings({ needed: num(d?.needed), have: num(d?.have) }),
  tier_taken: () => m.sale_err_tier_taken(),
  tier_locked: () => m.sale_err_tier_locked(),
  bid_too_low: (d, money) =>
    typeof d?.minBidMinor === "number" ? m.sale_err_bid_min({ min: money(d.minBidMinor) }) : m.sale_err_bid_low(),
  already_highest: () => m.sale_err_already_highest(),
  bid_over_buy_now: () => m.sale_err_over_buy_now(),
  buy_now_gone: () => m.sale_err_buy_now_gone(),
  max_per_person: (d) => m.sale_err_max_per_person({ max: num(d?.max) }),
  queue_full: () => m.sale_err_queue_full(),
  already_queued: () => m.sale_err_already_queued(),
  offer_locked: () => m.sale_err_locked(),
  open_proposals: () => m.sale_err_open_proposals(),
  claims_exist: () => m.sale_err_claims_exist(),
  offer_not_running: () => m.sale_err_not_running(),
  withdraw_window_over: () => m.sale_err_undo_over(),
  already_paid: () => m.sale_err_already_paid(),
  not_your_turn: () => m.sale_err_turn_over(),
  turn_expired: () => m.sale_err_turn_over(),
  not_in_line: () => m.sale_err_not_in_line(),
  pay_by_not_passed: () => m.sale_err_pay_by(),
  no_win: () => m.sale_err_no_win(),
  copy_unavailable: () => m.sale_err_copy_gone(),
  offer_not_relistable: () => m.sale_err_relist(),
  deal_open: () => m.sale_err_relist(),
  strike_not_active: () => m.sale_err_strike(),
  appeal_exists: () => m.sale_err_appeal(),
  deal_not_combinable: () => m.sale_err_combine(),
  different_seller: () => m.sale_err_combine(),
  currency_mismatch: () => m.sale_err_combine(),
  combine_pending: () => m.sale_err_combine_pending(),
  change_pending: () => m.sale_err_combine_pending(),
  offer_format: () => m.sale_err_format(),
};

/**
 * The text of a failed sale request: account conditions by their code, everything else by
 * the message code the server sends, else the generic text.
 */
export function saleErrorText(error: unknown, money: (minor: number) => string): string {
  const e = error as { code?: unknown; message?: unknown; details?: unknown } | null;
  const code = typeof e?.code === "string" ? e.code : "";
  const message = typeof e?.message === "string" ? e.message : "";
  const details = (typeof e?.details === "object" ? e.details : null) as Details;
  if (ACCOUNT_CODES.has(code)) return ineligibleText(code);
  const key = Object.hasOwn(REFUSALS, message) ? message : Object.hasOwn(REFUSALS, code) ? code : null;
  return key ? REFUSALS[key]!(details, money) : m.board_err_generic();
}
