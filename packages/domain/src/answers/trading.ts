import { z } from "zod";
import { priceRecord } from "../api";
import { OFFER_KINDS, OFFER_STATUSES, saleFormatInput } from "../inputs-trading";
import { DELIVERIES, PAYMENT_METHOD_TYPES, SHIPPING_PAYERS } from "../vocab";
import { cursorPage, isoDateTime } from "./common";
import { saleState } from "./sales";
import { copyAttributes } from "./inventory";

// The board's offers and bundles (/v1/offers, /v1/bundles, /v1/me/offers).

// A line shows the price its item had when the offer was read; the time of that price is not part of it.
const linePrice = priceRecord.omit({ updatedAt: true });

export const offerLineRecord = z.object({
  id: z.string(),
  copyId: z.string(),
  quantity: z.number().int(),
  ...copyAttributes.shape,
  item: z.object({
    id: z.string(),
    kind: z.string(),
    name: z.string(),
    setId: z.string(),
    setName: z.string(),
    number: z.string().nullable(),
    rarity: z.string().nullable(),
    image: z.string().nullable(),
    price: linePrice.nullable(),
  }),
});
export type OfferLineRecord = z.infer<typeof offerLineRecord>;

/** A photo of an offer; `url` is a path under the API origin that serves the image. */
export const offerPhotoRecord = z.object({
  id: z.string(),
  url: z.string(),
  contentType: z.string(),
  width: z.number().int(),
  height: z.number().int(),
});
export type OfferPhotoRecord = z.infer<typeof offerPhotoRecord>;

/** An offer as the board, the offer page and the bundle page read it. */
export const offerRecord = z.object({
  id: z.string(),
  kind: z.enum(OFFER_KINDS),
  status: z.enum(OFFER_STATUSES),
  title: z.string(),
  description: z.string().nullable(),
  amount: z.number(),
  currency: z.string(),
  sale: saleFormatInput,
  delivery: z.enum(DELIVERIES),
  shippingPaidBy: z.enum(SHIPPING_PAYERS).nullable(),
  paymentTags: z.array(z.enum(PAYMENT_METHOD_TYPES)),
  regionCode: z.string().nullable(),
  provinceCode: z.string().nullable(),
  cityCode: z.string().nullable(),
  meetupSpots: z.string().nullable(),
  seller: z.object({ id: z.string(), username: z.string().nullable(), displayName: z.string() }),
  lines: z.array(offerLineRecord),
  photos: z.array(offerPhotoRecord),
  quantity: z.number().int(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
  closedAt: isoDateTime.nullable(),
  /** When the offer last moved to the top of the board: listing, bump or relist. */
  listedAt: isoDateTime,
  bumpedAt: isoDateTime.nullable(),
  soldAt: isoDateTime.nullable(),
  relistCount: z.number().int(),
  /** The running sale of a Mine, Dibs · Steal · Buyout or auction offer; null for a fixed price. */
  saleState: saleState.nullable().optional(),
});
export type OfferRecord = z.infer<typeof offerRecord>;
export const offerPage = cursorPage(offerRecord);
export type OfferPage = z.infer<typeof offerPage>;
export const offerDeleted = z.object({ id: z.string(), deleted: z.literal(true) });

// Bundles in the making (/v1/bundles/drafts, preview, prefill) and their overlaps.

export const bundleDraftRecord = z.object({
  id: z.string(),
  title: z.string().nullable(),
  lineCount: z.number().int(),
  draft: z.record(z.string(), z.unknown()),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type BundleDraftRecord = z.infer<typeof bundleDraftRecord>;
export const bundleDraftList = z.object({ items: z.array(bundleDraftRecord) });
/** Another open offer of the seller that sells some of the same copies. */
export const bundleOverlap = z.object({
  offerId: z.string(),
  kind: z.enum(OFFER_KINDS),
  title: z.string(),
  copyIds: z.array(z.string()),
});
export const bundleOverlaps = z.object({ items: z.array(bundleOverlap) });
export const offerLineIssue = z.object({
  path: z.string(),
  code: z.string(),
  message: z.string(),
  available: z.number().int().optional(),
});
export const bundlePreview = z.object({
  lines: z.array(offerLineRecord),
  issues: z.array(offerLineIssue),
  overlaps: z.array(bundleOverlap),
});
export type BundlePreview = z.infer<typeof bundlePreview>;
export const bundlePrefill = z.object({
  draft: z.object({
    title: z.string(),
    lines: z.array(z.object({ copyId: z.string(), quantity: z.number().int() })),
  }),
  skipped: z.array(z.object({ copyId: z.string(), reason: z.enum(["not_owned", "none_free"]) })),
});

// Deal requests and trade proposals (/v1/offers/{id}/deals, /v1/requests, /v1/proposals).

export const PROPOSAL_STATUSES = [
  "open",
  "accepted",
  "declined",
  "countered",
  "expired",
  "withdrawn",
  "superseded",
] as const;
export type ProposalStatus = (typeof PROPOSAL_STATUSES)[number];

const person = z.object({ id: z.string(), username: z.string().nullable(), displayName: z.string() });

export const proposalLine = z.object({
  offerId: z.string(),
  title: z.string(),
  quantity: z.number().int(),
  /** The price of one copy of a single offer, or of a whole bundle. */
  unitPrice: z.number(),
  copies: z.array(z.object({ copyId: z.string(), itemId: z.string(), quantity: z.number().int() })),
});
export type ProposalLine = z.infer<typeof proposalLine>;

export const proposalRecord = z.object({
  id: z.string(),
  kind: z.enum(["request", "trade"]),
  status: z.enum(PROPOSAL_STATUSES),
  offerId: z.string().nullable(),
  /** The conversation a proposal was made in, when it was made in one. */
  conversationId: z.string().nullable(),
  /** Whether the reader sent this proposal (`me`) or received it (`them`). */
  from: z.enum(["me", "them"]),
  buyer: person,
  seller: person,
  /** The other side from the reader's point of view. */
  counterpart: person,
  lines: z.array(proposalLine),
  total: z.number(),
  /** What the lines add up to at their offers' prices; `total` differs when a price is proposed. */
  listTotal: z.number(),
  currency: z.string(),
  delivery: z.enum(["shipping", "meetup"]),
  note: z.string().nullable(),
  parentId: z.string().nullable(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
  expiresAt: isoDateTime,
  answeredAt: isoDateTime.nullable(),
});
export type ProposalRecord = z.infer<typeof proposalRecord>;
export const proposalList = z.object({ items: z.array(proposalRecord) });

export const dealCreated = z.object({
  id: z.string(),
  proposalId: z.string().nullable(),
  offerId: z.string().nullable(),
  status: z.enum(["pending", "confirmed", "completed", "cancelled"]),
  role: z.enum(["seller", "buyer"]),
  counterpartId: z.string(),
  deliveryMode: z.enum(["shipping", "meetup"]).nullable(),
  total: z.object({ amount: z.number(), currency: z.string() }),
  createdAt: isoDateTime,
});
export const proposalAccepted = z.object({ proposal: proposalRecord, deal: dealCreated });

export const facebookPostAnswer = z.object({ offerId: z.string(), language: z.string(), text: z.string() });

// Baskets (/v1/baskets): a buyer's offers per seller before they go out as one request.

export const basketLine = z.object({
  offer: offerRecord,
  quantity: z.number().int(),
  /** False once the offer closed or its copies went elsewhere; sending then fails. */
  available: z.boolean(),
});
export const basketRecord = z.object({
  seller: person,
  lines: z.array(basketLine),
  note: z.string().nullable(),
  delivery: z.enum(["shipping", "meetup"]).nullable(),
  total: z.number(),
  currency: z.string().nullable(),
  createdAt: isoDateTime,
  expiresAt: isoDateTime,
});
export type BasketRecord = z.infer<typeof basketRecord>;
export const basketList = z.object({ items: z.array(basketRecord) });

// Strikes (/v1/me/strikes), reports (/v1/reports), public meetup spots and matches.

export const strikeRecord = z.object({
  id: z.string(),
  reason: z.string(),
  dealId: z.string().nullable(),
  createdAt: isoDateTime,
  expiresAt: isoDateTime,
  /** Whether the strike still counts: not expired and not reversed on appeal. */
  active: z.boolean(),
  appeal: z
    .object({
      text: z.string(),
      at: isoDateTime,
      decision: z.enum(["uphold", "reverse"]).nullable(),
      note: z.string().nullable(),
      decidedAt: isoDateTime.nullable(),
    })
    .nullable(),
});
export type StrikeRecord = z.infer<typeof strikeRecord>;
export const strikeList = z.object({
  items: z.array(strikeRecord),
  activeCount: z.number().int(),
  /** Active strikes at which requesting and claiming pause. */
  limit: z.number().int(),
  tradingPaused: z.boolean(),
});

export const reportCreated = z.object({ id: z.string(), status: z.literal("open") });

export const publicMeetupSpotRecord = z.object({
  id: z.string(),
  name: z.string(),
  type: z.string(),
  operator: z.string().nullable(),
  regionCode: z.string().nullable(),
  provinceCode: z.string().nullable(),
  cityCode: z.string().nullable(),
  latitude: z.number(),
  longitude: z.number(),
  lowPriority: z.boolean(),
});
export const publicMeetupSpotList = z.object({ items: z.array(publicMeetupSpotRecord) });

export const offerMatch = z.object({
  id: z.string(),
  offer: offerRecord,
  /** The wanted items this offer sells. */
  itemIds: z.array(z.string()),
});
export const offerMatchList = z.object({ items: z.array(offerMatch) });
export const tradeMatch = z.object({
  user: person,
  /** Items the user has for trade that the other user wants. */
  itemIds: z.array(z.string()),
});
export const tradeMatchList = z.object({ items: z.array(tradeMatch) });
