import { z } from "zod";
import { CLAIM_TIERS, SALE_FORMATS } from "../vocab";
import { isoDateTime } from "./common";

// The running sale of a board offer (/v1/offers/{id}/sale, claims, bids, history). Money here
// is in whole minor units of `currency`, so that minimum bids and increments add up exactly.

export const SALE_PHASES = ["running", "ended", "closed"] as const;
export const TIER_STATES = ["open", "taken", "locked"] as const;
export const CLAIM_STATUSES = [
  "active",
  "queued",
  "turn",
  "won",
  "outbid",
  "lost",
  "passed",
  "withdrawn",
  "no_payment",
  "cancelled",
] as const;
export const CLAIM_KINDS = ["mine", "dibs", "steal", "buyout", "bid", "buy_now"] as const;
export type ClaimStatus = (typeof CLAIM_STATUSES)[number];
export type ClaimKind = (typeof CLAIM_KINDS)[number];

/** Why a user may not take part in a sale, as the server decides it. */
export const SALE_INELIGIBLE_REASONS = [
  "signed_out",
  "own_offer",
  "email_not_verified",
  "username_required",
  "facebook_link_required",
  "user_banned",
  "trading_paused",
  "age_restricted",
  "friends_only",
  "min_ratings",
  "offer_not_active",
] as const;

const salePerson = z.object({ id: z.string(), username: z.string().nullable(), displayName: z.string() });

export const saleClaim = z.object({
  id: z.string(),
  status: z.enum(CLAIM_STATUSES),
  kind: z.enum(CLAIM_KINDS),
  quantity: z.number().int(),
  amountMinor: z.number().int(),
  queuePosition: z.number().int().nullable(),
  /** Until when a claim that has its turn may take it. */
  turnUntil: isoDateTime.nullable(),
  /** Until when a won claim has to be paid. */
  payBy: isoDateTime.nullable(),
  dealId: z.string().nullable(),
  createdAt: isoDateTime,
});
export type SaleClaim = z.infer<typeof saleClaim>;

/** What everyone sees of a sale: offer tiles read this part. */
export const saleState = z.object({
  offerId: z.string(),
  format: z.enum(SALE_FORMATS),
  phase: z.enum(SALE_PHASES),
  endsAt: isoDateTime.nullable(),
  currency: z.string(),
  payWithinHours: z.number().int().nullable(),
  claimPrompt: z.string().nullable(),
  mine: z
    .object({
      priceMinor: z.number().int(),
      remaining: z.number().int(),
      total: z.number().int(),
      soldOut: z.boolean(),
      queueLength: z.number().int(),
      queueMax: z.number().int(),
      queueFull: z.boolean(),
      maxPerPerson: z.number().int().nullable(),
    })
    .nullable(),
  dsb: z
    .object({
      tiers: z.array(z.object({ tier: z.enum(CLAIM_TIERS), priceMinor: z.number().int(), state: z.enum(TIER_STATES) })),
      nextTier: z.enum(CLAIM_TIERS).nullable(),
      highest: z.object({ kind: z.enum(CLAIM_TIERS), amountMinor: z.number().int() }).nullable(),
      timerStarted: z.boolean(),
      timerHours: z.number().int(),
    })
    .nullable(),
  auction: z
    .object({
      bidCount: z.number().int(),
      currentBidMinor: z.number().int().nullable(),
      startBidMinor: z.number().int(),
      incrementMinor: z.number().int(),
      nextMinBidMinor: z.number().int(),
      buyNowAvailable: z.boolean(),
      buyNowMinor: z.number().int().nullable(),
      reserveMet: z.boolean().nullable(),
    })
    .nullable(),
});
export type SaleState = z.infer<typeof saleState>;

export const saleRecord = saleState.extend({
  /** What the reader may do and holds; `my` is null for a signed-out reader. */
  viewer: z.object({
    eligible: z.boolean(),
    reason: z.enum(SALE_INELIGIBLE_REASONS).nullable(),
    reasonDetails: z.object({ needed: z.number().int(), have: z.number().int() }).nullable(),
    isSeller: z.boolean(),
    my: z
      .object({
        status: z.enum(["leading", "outbid", "won", "queued", "turn", "none"]),
        position: z.number().int().nullable(),
        claims: z.array(saleClaim),
      })
      .nullable(),
  }),
  holders: z.array(z.object({ tier: z.enum(CLAIM_TIERS), user: salePerson, mine: z.boolean() })),
  leader: z.object({ user: salePerson, mine: z.boolean() }).nullable(),
});
export type SaleRecord = z.infer<typeof saleRecord>;
export const saleAnswer = z.object({ sale: saleRecord });
export const claimAnswer = z.object({ sale: saleRecord, claim: saleClaim.nullable() });

/** The seller's list of claims and bids, with who made them. */
export const sellerSaleAnswer = z.object({
  sale: saleRecord,
  claims: z.array(saleClaim.extend({ user: salePerson })),
});

export const SALE_HISTORY_TYPES = [
  "claimed",
  "queued",
  "bid",
  "bought_now",
  "extended",
  "won",
  "ended",
  "closed",
  "withdrawn",
  "passed",
  "turn_offered",
  "turn_taken",
  "turn_expired",
  "no_payment",
  "relisted",
] as const;
export const saleHistoryEntry = z.object({
  id: z.string(),
  type: z.enum(SALE_HISTORY_TYPES),
  user: salePerson.nullable(),
  mine: z.boolean(),
  kind: z.enum(CLAIM_KINDS).nullable(),
  amountMinor: z.number().int().nullable(),
  quantity: z.number().int().nullable(),
  at: isoDateTime,
});
export type SaleHistoryEntry = z.infer<typeof saleHistoryEntry>;
export const saleHistoryPage = z.object({ items: z.array(saleHistoryEntry) });
export const saleHistoryQuery = z.object({
  limit: z.coerce.number().int().min(1).max(100).default(50),
  order: z.enum(["desc", "asc"]).default("desc"),
});

export const suggestedEndQuery = z.object({ from: z.iso.datetime({ offset: true }).optional() });
export const suggestedEndAnswer = z.object({ endsAt: isoDateTime });

export const claimPromptInput = z.strictObject({ value: z.string().trim().max(300).nullable() });
export const claimPromptAnswer = z.object({ value: z.string().nullable() });
export const noPaymentInput = z.strictObject({ claimId: z.string().min(1).max(64).optional() });
export const claimActionAnswer = z.object({ sale: saleRecord, claim: saleClaim });
