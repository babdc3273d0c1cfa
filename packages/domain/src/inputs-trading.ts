import { z } from "zod";
import {
  CLAIM_TIERS,
  DEAL_DELIVERY_MODES,
  LINE_REMOVAL_REASONS,
  PAYMENT_METHOD_TYPES,
  cardCondition,
  delivery,
  eventKind,
  gradingCompany,
  sealedCondition,
  shippingPayer,
  shopStockMode,
  weekday,
  RELEASE_KINDS,
  RELEASE_STATUSES,
  CONTENT_REPORT_REASONS,
  BUYLIST_PRICE_MODES,
  BUYLIST_PAYOUTS,
  SALE_FORMATS,
} from "./vocab";
import { currency } from "./money";
import { cardLanguage } from "./languages";

// Input rules of the board, local shops and events, moderation and releases. The server
// families that take these inputs validate with the same schemas.

const text = (min: number, max: number) => z.string().trim().min(min).max(max);
const optionalText = (max: number) => z.string().trim().max(max);
const regionCode = z.string().trim().max(12).nullable().optional();
const isoDay = z.iso.date();
const secureUrl = z.url({ protocol: /^https$/ });

// ---------------------------------------------------------------------------------------
// Sale formats, offers and bundles

const PAY_WITHIN_HOURS = [6, 12, 24, 48] as const;
const DSB_TIMER_HOURS = [1, 6, 12, 24] as const;
const oneOf = (values: readonly number[]) =>
  z.number().refine((v) => values.includes(v), `one of ${values.join(", ")}`);
const money = (max: number) => z.number().gt(0).max(max);

const timedCommon = {
  payWithinHours: oneOf(PAY_WITHIN_HOURS),
  friendsOnly: z.boolean().default(false),
  minRatings: z.number().int().min(0).max(100).default(0),
};
const series = z.number().int().min(1).max(10).default(1);

export const saleFormatInput = z.discriminatedUnion("format", [
  z.strictObject({ format: z.literal("fixed") }),
  z.strictObject({ format: z.literal("mine"), maxPerPerson: z.number().int().min(1).max(100), ...timedCommon }),
  z
    .strictObject({
      format: z.literal("dsb"),
      dibsPrice: money(100_000_000),
      stealPrice: money(100_000_000),
      buyoutPrice: money(100_000_000),
      timerHours: oneOf(DSB_TIMER_HOURS),
      series,
      ...timedCommon,
    })
    .refine((f) => f.dibsPrice <= f.stealPrice && f.stealPrice <= f.buyoutPrice, "dibs ≤ steal ≤ buyout"),
  z
    .strictObject({
      format: z.literal("auction"),
      startBid: money(100_000_000),
      increment: money(1_000_000),
      buyNowPrice: money(100_000_000).nullable().optional(),
      /** Below this the auction ends without a sale; bidders do not see the amount. */
      reservePrice: money(100_000_000).nullable().optional(),
      endsAt: z.iso.datetime({ offset: true }),
      series,
      ...timedCommon,
    })
    .refine((f) => f.buyNowPrice == null || f.buyNowPrice > f.startBid, "buy-now above the start bid"),
]);

export const offerLine = z.strictObject({
  copyId: z.string().min(1).max(64),
  quantity: z.number().int().min(1).max(100),
});
// Prices are kept in whole cents: a fraction of a cent could never be paid, and it would show
// rounded to a price the seller never asked for.
const price = money(100_000_000).refine((v) => Math.abs(v * 100 - Math.round(v * 100)) < 1e-6, "at most two decimals");
const offerFields = {
  title: text(1, 80),
  description: optionalText(1000).optional(),
  amount: price,
  currency,
  lines: z.array(offerLine).min(1).max(100),
  sale: saleFormatInput.default({ format: "fixed" }),
  delivery,
  shippingPaidBy: shippingPayer.optional(),
  paymentTags: z.array(z.enum(PAYMENT_METHOD_TYPES)).max(PAYMENT_METHOD_TYPES.length).optional(),
  regionCode,
  provinceCode: regionCode,
  cityCode: regionCode,
  meetupSpots: optionalText(300).optional(),
};
// A copy appears once per offer; two lines for one copy would let the quantities add up past
// what the seller owns without either line saying so.
const distinctCopies = (lines: Array<{ copyId: string }>) => new Set(lines.map((l) => l.copyId)).size === lines.length;
export const offerInput = z
  .strictObject(offerFields)
  .refine((o) => distinctCopies(o.lines), { message: "each copy at most once", path: ["lines"] });
export type OfferInput = z.infer<typeof offerInput>;
/** A single offer sells copies of one lot; `amount` is the price of one copy. */
export const singleOfferInput = offerInput.refine((o) => o.lines.length === 1, {
  message: "a single offer has one line",
  path: ["lines"],
});
/** Edits name only what changes; the result is checked again as a whole offer. */
export const offerPatch = z.strictObject(offerFields).partial();

// Photos of an offer: the seller's own pictures of the very copies sold. The same limits as
// photos sent in a chat; the server checks each upload by decoding it, not by its name.
export const OFFER_PHOTO_MAX_BYTES = 10_485_760;
export const OFFER_PHOTO_TYPES = ["image/jpeg", "image/png", "image/webp", "image/heic", "image/heif"] as const;
export const MAX_OFFER_PHOTOS = 10;
export const offerPhotoOrder = z.strictObject({
  ids: z.array(z.string().min(1).max(64)).min(1).max(MAX_OFFER_PHOTOS),
});

// Bundle drafts are offers in the making: every field optional, nothing reserved or listed.
export const MAX_BUNDLE_DRAFTS = 20;
export const bundleDraftInput = offerPatch.extend({ sale: saleFormatInput.optional() });
export const bundleLinesInput = z
  .strictObject({ lines: z.array(offerLine).min(1).max(100) })
  .refine((o) => distinctCopies(o.lines), { message: "each copy at most once", path: ["lines"] });
export const bundlePrefillInput = z.strictObject({
  copyIds: z.array(z.string().min(1).max(64)).min(1).max(100),
});
export const bundlesContainingQuery = z.object({ offerId: z.string().min(1).max(64) });

export const OFFER_KINDS = ["single", "bundle"] as const;
export type OfferKind = (typeof OFFER_KINDS)[number];
/** `hidden` is set by moderation; `deleted` offers are kept for the deals that refer to them. */
export const OFFER_STATUSES = ["active", "closed", "sold", "hidden", "deleted"] as const;
export type OfferStatus = (typeof OFFER_STATUSES)[number];
export const MY_OFFER_TABS = ["active", "closed"] as const;
const pageQuery = {
  cursor: z.string().max(200).optional(),
  limit: z.coerce.number().int().min(1).max(100).default(30),
};
export const boardQuery = z.object({
  q: z.string().trim().max(80).optional(),
  kind: z.enum(OFFER_KINDS).optional(),
  format: z.enum(SALE_FORMATS).optional(),
  ...pageQuery,
});
export type BoardQuery = z.infer<typeof boardQuery>;
export const myOffersQuery = z.object({ tab: z.enum(MY_OFFER_TABS).default("active"), ...pageQuery });
export const closeOfferInput = z.strictObject({ reason: optionalText(300).optional() });

export const claimInput = z.strictObject({
  quantity: z.number().int().min(1).max(100).default(1),
  queueForRest: z.boolean().default(false),
  tier: z.enum(CLAIM_TIERS).optional(),
});
export const bidInput = z.union([
  z.strictObject({ amount: money(100_000_000) }),
  z.strictObject({ buyNow: z.literal(true) }),
]);

export const dealRequestInput = z.strictObject({
  lines: z
    .array(
      z.strictObject({
        offerId: z.string().min(1).max(64),
        quantity: z.number().int().min(1).max(1000),
        copyId: z.string().max(64).optional(),
      }),
    )
    .min(1)
    .max(30),
  proposedTotal: z.number().min(0).max(100_000_000).optional(),
  note: optionalText(300).optional(),
  delivery: z.enum(DEAL_DELIVERY_MODES),
});
/**
 * A counter or an edit of an open request names only what changes; at least one thing must
 * change ("nothing to change"), which the server checks against the request as it stands.
 */
export const dealRequestPatch = z
  .strictObject({
    lines: dealRequestInput.shape.lines.optional(),
    proposedTotal: z.number().min(0).max(100_000_000).nullable().optional(),
    note: optionalText(300).optional(),
    delivery: z.enum(DEAL_DELIVERY_MODES).optional(),
  })
  .refine((p) => Object.values(p).some((v) => v !== undefined), "nothing to change");
export type DealRequestPatch = z.infer<typeof dealRequestPatch>;
/**
 * Accepting names the version of the proposal the user read (its `updatedAt`): a proposal
 * changed since then is refused rather than accepted on terms nobody saw.
 */
export const proposalAcceptInput = z.strictObject({ updatedAt: z.iso.datetime().optional() }).optional();
export type DealRequestInput = z.infer<typeof dealRequestInput>;

export const MAX_BASKET_LINES = 30;
export const basketLineInput = z.strictObject({
  offerId: z.string().min(1).max(64),
  quantity: z.number().int().min(1).max(1000).default(1),
});
export const basketLinePatch = z.strictObject({ quantity: z.number().int().min(1).max(1000) });
export const basketPatch = z.strictObject({
  note: optionalText(300).nullable().optional(),
  delivery: z.enum(DEAL_DELIVERY_MODES).nullable().optional(),
});
export const basketSend = z.strictObject({
  delivery: z.enum(DEAL_DELIVERY_MODES).optional(),
  note: optionalText(300).optional(),
  proposedTotal: z.number().min(0).max(100_000_000).optional(),
});

export const dealChangeInput = z
  .strictObject({
    add: z
      .array(z.strictObject({ offerId: z.string().max(64), quantity: z.number().int().min(1).max(1000) }))
      .max(30)
      .default([]),
    remove: z
      .array(z.strictObject({ lineId: z.string().max(64), reason: z.enum(LINE_REMOVAL_REASONS) }))
      .max(30)
      .default([]),
  })
  .refine((c) => c.add.length + c.remove.length > 0, "nothing to change");

// ---------------------------------------------------------------------------------------
// Local shops and events

const clock = z.string().regex(/^([01]\d|2[0-3]):[0-5]\d$/, "HH:MM");
const timeRange = z.strictObject({ open: clock, close: clock });
export const openingHours = z.strictObject({
  week: z.partialRecord(weekday, z.array(timeRange).max(3)),
  exceptions: z
    .array(
      z.strictObject({
        date: isoDay,
        closed: z.boolean().default(false),
        ranges: z.array(timeRange).max(3).default([]),
        note: optionalText(120).optional(),
      }),
    )
    .max(30)
    .default([]),
});

const parsableDate = z.string().refine((v) => !Number.isNaN(Date.parse(v)), "invalid_date");
export const eventInput = z
  .strictObject({
    kind: eventKind,
    title: text(3, 80),
    description: optionalText(2000).optional(),
    startsAt: parsableDate,
    endsAt: parsableDate,
    repeatWeeks: z.number().int().min(2).max(12).nullable().optional(),
    feePhp: z.number().min(0).max(1_000_000).default(0),
    format: optionalText(80).optional(),
    capacity: z.number().int().min(2).nullable().optional(),
  })
  .refine((e) => Date.parse(e.endsAt) >= Date.parse(e.startsAt), {
    message: "ends before it starts",
    path: ["endsAt"],
  });
export const attendanceInput = z.strictObject({
  status: z.enum(["going", "interested"]),
  showMe: z.boolean().default(true),
  remindDayBefore: z.boolean().default(false),
  remindTwoHoursBefore: z.boolean().default(false),
});

export const shopStockItem = z.strictObject({
  itemId: z.string().trim().min(1).max(200),
  variant: optionalText(40).optional(),
  condition: cardCondition.optional(),
  sealedCondition: sealedCondition.optional(),
  language: z.string().min(2).max(8),
  quantity: z.number().int().min(0).max(100_000),
  price: money(10_000_000),
  mode: shopStockMode,
  note: optionalText(300).optional(),
  hidden: z.boolean().default(false),
  preorder: z
    .strictObject({
      releaseDate: isoDay,
      deposit: z.number().min(0).max(10_000_000),
      depositDueDate: isoDay,
      maxPerPerson: z.number().int().min(1).max(100),
    })
    .nullable()
    .optional(),
});
export const SHOP_STOCK_BULK_ACTIONS = ["price", "quantity", "confirm", "hide", "show", "delete", "mode"] as const;
export const shopStockBulk = z.strictObject({
  ids: z.array(z.string().min(1).max(64)).min(1).max(500),
  action: z.enum(SHOP_STOCK_BULK_ACTIONS),
  percent: z.number().min(-90).max(500).optional(),
  delta: z.number().int().min(-100_000).max(100_000).optional(),
  mode: shopStockMode.optional(),
});
export const shopStockSettings = z.strictObject({
  defaultMode: shopStockMode,
  holdHours: z.number().int().min(12).max(168),
});
export const stockReservation = z.strictObject({
  stockItemId: z.string().min(1).max(64),
  quantity: z.number().int().min(1).max(20),
  pickupDay: isoDay,
  note: optionalText(300).optional(),
});
export const STOCK_IMPORT_COLUMNS = [
  "item_id",
  "set_code",
  "number",
  "name",
  "language",
  "variant",
  "condition",
  "sealed",
  "quantity",
  "price",
  "mode",
  "preorder",
  "release_date",
  "deposit",
  "max_per_person",
] as const;
export const STOCK_IMPORT_MAX_CHARS = 2_097_152;
export const STOCK_IMPORT_MAX_ROWS = 5000;
export const stockImport = z.strictObject({ csv: z.string().max(STOCK_IMPORT_MAX_CHARS) });

export const buylistEntry = z
  .strictObject({
    itemId: z.string().min(1).max(200),
    variant: optionalText(40).optional(),
    minCondition: cardCondition,
    language: cardLanguage,
    graded: z
      .strictObject({ company: gradingCompany, minGrade: z.number().min(1).max(10) })
      .nullable()
      .optional(),
    priceMode: z.enum(BUYLIST_PRICE_MODES),
    price: money(10_000_000).optional(),
    percent: z.number().min(1).max(300).optional(),
    creditPercent: z.number().min(1).max(100).optional(),
    maxQuantity: z.number().int().min(1).max(10_000),
  })
  .refine(
    (e) => (e.priceMode === "fixed" ? e.price !== undefined : e.percent !== undefined),
    "price or percent by the price mode",
  );
export const buylistSettings = z.strictObject({
  creditOn: z.boolean(),
  acceptRequests: z.boolean(),
  rules: z.array(text(1, 200)).max(12),
});
export const buylistSellRequest = z.strictObject({
  lines: z
    .array(
      z.strictObject({
        entryId: z.string().min(1).max(64),
        quantity: z.number().int().min(1).max(10_000),
        condition: cardCondition,
      }),
    )
    .min(1)
    .max(30),
  payout: z.enum(BUYLIST_PAYOUTS).default("cash"),
});

// ---------------------------------------------------------------------------------------
// Moderation, releases and reports

export const sanctionInput = z
  .strictObject({
    reason: z.enum(CONTENT_REPORT_REASONS),
    note: optionalText(1000).optional(),
    days: z.number().int().min(1).max(365).optional(),
    until: z.iso.datetime({ offset: true }).optional(),
  })
  .refine((s) => s.reason !== "other" || !!s.note, { message: "note required for other", path: ["note"] })
  .refine((s) => (s.days === undefined) !== (s.until === undefined), "give days or until");
export const appealDecision = z.strictObject({
  decision: z.enum(["uphold", "reverse"]),
  note: optionalText(500).optional(),
});

export const releaseInput = z
  .strictObject({
    name: text(2, 120),
    language: cardLanguage,
    code: optionalText(20).optional(),
    phDate: isoDay.nullable().optional(),
    intlDate: isoDay.nullable().optional(),
    kind: z.enum(RELEASE_KINDS),
    status: z.enum(RELEASE_STATUSES),
    cardCount: z.number().int().min(1).max(5000).optional(),
    imageUrl: secureUrl.optional(),
  })
  .refine((r) => !!r.phDate || !!r.intlDate, "a_date_is_required");

export const strikeAppealInput = z.strictObject({ text: text(10, 1000) });
export const REPORT_TARGET_TYPES = ["offer", "user", "message"] as const;

export const contentReport = z
  .strictObject({
    targetType: z.string().min(1).max(40),
    targetId: z.string().min(1).max(64),
    reason: z.enum(CONTENT_REPORT_REASONS),
    note: optionalText(1000).optional(),
  })
  .refine((r) => r.reason !== "other" || !!r.note, { message: "note required for other", path: ["note"] });
