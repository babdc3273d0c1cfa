import { CLAIM_TIERS, type saleFormatInput } from "@quorvel/domain";
import type { z } from "zod";
import { ApiError } from "../../http/errors";

// The rules of each sale format as plain decisions over the sale's state and the time: no
// database here, so that the tables of cases test them directly.

export type SaleConfig = z.infer<typeof saleFormatInput>;
export type TimedConfig = Exclude<SaleConfig, { format: "fixed" }>;
export type Tier = (typeof CLAIM_TIERS)[number];

/** How many people may wait in a Mine queue, and how many runners-up stay in line after a win. */
export const QUEUE_MAX = 5;
/** A bid this close to the end moves the end to this long after the bid. */
export const SNIPE_WINDOW_MS = 30 * 60 * 1000;
/** A buyer may take back a claim this soon after making it. */
export const UNDO_WINDOW_MS = 60 * 1000;
/** Someone whose turn comes after a non-payment has this long to take it. */
export const TURN_WINDOW_MS = 2 * 60 * 60 * 1000;
/** An auction runs at least this long from when it is listed or relisted. */
export const MIN_AUCTION_MS = 60 * 1000;
/** and at most this long. */
export const MAX_AUCTION_MS = 30 * 24 * 60 * 60 * 1000;

/** Amounts of the sale record are in minor units; prices are entered with at most two decimals. */
export const toMinor = (amount: number): number => Math.round(amount * 100);
export const fromMinor = (minor: number): number => minor / 100;
/** Whether an amount has no more than two decimals (no fraction of a cent). */
export const isWholeCents = (amount: number): boolean => Math.abs(amount * 100 - Math.round(amount * 100)) < 1e-6;

// Refusals carry their code as the message too: the client explains a refusal by it.
const REFUSAL_STATUS: Record<string, number> = {
  own_offer: 403,
  friends_only: 403,
  min_ratings: 403,
  user_banned: 403,
  trading_paused: 403,
  username_required: 403,
  signed_out: 401,
  blocked: 403,
  forbidden: 403,
  not_found: 404,
};

/** A sale refused a step; the status follows from the code (409 unless listed). */
export class SaleRefusal extends ApiError {
  constructor(code: string, details?: Record<string, unknown>) {
    super(REFUSAL_STATUS[code] ?? 409, code, code, details);
  }
}
export const refuse = (code: string, details?: Record<string, unknown>) => new SaleRefusal(code, details);

// ---------------------------------------------------------------------------------------
// Auctions

export interface AuctionState {
  startMinor: number;
  incrementMinor: number;
  buyNowMinor: number | null;
  currentMinor: number | null;
  bidCount: number;
  endsAt: number;
}

/** The least the next bid may be: the starting bid, or the current bid plus one step. */
export function minimumBid(s: AuctionState): number {
  return s.bidCount > 0 && s.currentMinor !== null ? s.currentMinor + s.incrementMinor : s.startMinor;
}

export const buyNowAvailable = (s: AuctionState): boolean => s.buyNowMinor !== null && s.bidCount === 0;

/**
 * Judges a bid: refused below the minimum, at or above an available buy-now price, and from
 * the bidder who already leads. Answers the end time after the bid, which a bid in the last
 * 30 minutes moves to 30 minutes after it.
 */
export function judgeBid(s: AuctionState, amountMinor: number, now: number, leads: boolean): { endsAt: number } {
  if (now >= s.endsAt) throw refuse("round_ended");
  if (leads) throw refuse("already_highest");
  const minimum = minimumBid(s);
  if (amountMinor < minimum) throw refuse("bid_too_low", { minBidMinor: minimum });
  if (buyNowAvailable(s) && amountMinor >= (s.buyNowMinor as number))
    throw refuse("bid_over_buy_now", { buyNowMinor: s.buyNowMinor });
  return { endsAt: endAfterBid(s.endsAt, now) };
}

export function endAfterBid(endsAt: number, now: number): number {
  return endsAt - now <= SNIPE_WINDOW_MS ? Math.max(endsAt, now + SNIPE_WINDOW_MS) : endsAt;
}

export function judgeBuyNow(s: AuctionState, now: number): number {
  if (now >= s.endsAt) throw refuse("round_ended");
  if (!buyNowAvailable(s)) throw refuse("buy_now_gone");
  return s.buyNowMinor as number;
}

// ---------------------------------------------------------------------------------------
// Dibs · Steal · Buyout

export const tierRank = (tier: Tier): number => CLAIM_TIERS.indexOf(tier);

export type TierState = "open" | "taken" | "locked";

/** A tier is taken while it holds the highest claim; the tiers below it are locked. */
export function tierStates(highest: Tier | null): Record<Tier, TierState> {
  const rank = highest === null ? -1 : tierRank(highest);
  const state = (t: Tier): TierState => (tierRank(t) === rank ? "taken" : tierRank(t) < rank ? "locked" : "open");
  return { dibs: state("dibs"), steal: state("steal"), buyout: state("buyout") };
}

/** The lowest tier still open, or null when buyout is taken. */
export function nextTier(highest: Tier | null): Tier | null {
  const rank = highest === null ? -1 : tierRank(highest);
  return CLAIM_TIERS.find((t) => tierRank(t) > rank) ?? null;
}

/**
 * Judges a tier claim. The first claim starts the timer; a buyout ends the round at once.
 * Answers the end time after the claim and whether the round ends now.
 */
export function judgeTier(
  highest: Tier | null,
  tier: Tier,
  endsAt: number | null,
  timerHours: number,
  now: number,
): { endsAt: number; endsNow: boolean } {
  if (endsAt !== null && now >= endsAt) throw refuse("round_ended");
  const state = tierStates(highest)[tier];
  if (state === "taken") throw refuse("tier_taken");
  if (state === "locked") throw refuse("tier_locked");
  return { endsAt: endsAt ?? now + timerHours * 3_600_000, endsNow: tier === "buyout" };
}

export function tierPrice(config: Extract<SaleConfig, { format: "dsb" }>, tier: Tier): number {
  return toMinor(tier === "dibs" ? config.dibsPrice : tier === "steal" ? config.stealPrice : config.buyoutPrice);
}

// ---------------------------------------------------------------------------------------
// Mine

export interface MineClaimPlan {
  /** Copies the claim takes now. */
  now: number;
  /** Copies that wait in the queue. */
  queued: number;
}

/**
 * Splits a Mine claim into copies taken now and copies queued behind the buyers who hold the
 * rest. Without the queue the claim is cut to what is left; a queue place that cannot be
 * given refuses the whole claim, so that nobody gets half of what they asked for unasked.
 */
export function planMineClaim(p: {
  quantity: number;
  queueForRest: boolean;
  remaining: number;
  held: number;
  maxPerPerson: number | null;
  queueLength: number;
  alreadyQueued: boolean;
}): MineClaimPlan {
  const now = Math.min(p.quantity, p.remaining);
  const rest = p.quantity - now;
  const queued = p.remaining === 0 ? p.quantity : p.queueForRest ? rest : 0;
  if (p.maxPerPerson !== null && p.held + now + queued > p.maxPerPerson)
    throw refuse("max_per_person", { max: p.maxPerPerson, held: p.held });
  if (queued > 0) {
    if (p.alreadyQueued) throw refuse("already_queued");
    if (p.queueLength >= QUEUE_MAX) throw refuse("queue_full", { max: QUEUE_MAX });
  }
  return { now, queued };
}

// ---------------------------------------------------------------------------------------
// Scheduling

/** An auction's end must lie ahead, far enough to bid and not beyond a month. */
export function auctionEndAllowed(endsAt: string, now: number): boolean {
  const at = Date.parse(endsAt);
  return at >= now + MIN_AUCTION_MS && at <= now + MAX_AUCTION_MS;
}

// Auctions end when buyers are around: 21:00 in Manila (UTC+8, no daylight saving), three days on.
const SUGGESTED_DAYS = 3;
const SUGGESTED_END_UTC_HOUR = 13;

export function suggestedEnd(from: number): Date {
  const day = new Date(from + SUGGESTED_DAYS * 86_400_000);
  const end = Date.UTC(day.getUTCFullYear(), day.getUTCMonth(), day.getUTCDate(), SUGGESTED_END_UTC_HOUR);
  return new Date(end < from + SUGGESTED_DAYS * 86_400_000 ? end + 86_400_000 : end);
}
