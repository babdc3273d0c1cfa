import { z } from "zod";
import { isoDateTime } from "./answers/common";
import {
  COURIER_IDS,
  DEAL_DELIVERY_MODES,
  DISPUTE_REASONS,
  NEGATIVE_RATING_TAGS,
  POSITIVE_RATING_TAGS,
  SHIPPING_PAYERS,
} from "./vocab";

// Deals from confirmation to completion: the steps each side may take, the inputs of those
// steps and the deal as both sides read it.

/** Every step a side may take on a deal, in the order the action panel lists them. */
export const DEAL_ACTIONS = [
  "confirm",
  "reject",
  "undo",
  "set_delivery",
  "set_fee",
  "share_address",
  "paid",
  "payment_received",
  "add_photos",
  "shipped",
  "received",
  "at_spot",
  "met",
  "no_show",
  "reschedule",
  "accept_reschedule",
  "decline_reschedule",
  "accept_cancel",
  "decline_cancel",
  "request_cancel",
  "cancel",
  "no_payment",
  "combine",
  "rate",
  "not_as_described",
  "report",
] as const;
export type DealAction = (typeof DEAL_ACTIONS)[number];

export const DEAL_STATUSES = ["pending", "confirmed", "completed", "cancelled"] as const;
export type DealStatus = (typeof DEAL_STATUSES)[number];
export const DEAL_ROLES = ["seller", "buyer"] as const;
export type DealRole = (typeof DEAL_ROLES)[number];

/** The ways a deal ends without completing, as its `cancelled` event names them. */
export const DEAL_CANCEL_REASONS = [
  "agreement",
  "rejected",
  "withdrawn",
  "one_sided",
  "no_show",
  "no_payment",
  "combined",
] as const;

/** How long a handover code is good for, and how many wrong codes lock it. */
export const HANDOVER_CODE_TTL_MS = 2 * 60 * 1000;
export const HANDOVER_CODE_ATTEMPTS = 5;
export const HANDOVER_QR_PREFIX = "quorvel-deal:";

// Limits of the deal steps, enforced by the server and mirrored by the dialogs.
export const DEAL_REASON_MAX = 500;
export const DEAL_COMPLAINT_MIN = 10;
export const DEAL_COMPLAINT_MAX = 1000;
export const RATING_COMMENT_MAX = 1000;
export const RATING_LOW_COMMENT_MIN = 20;
export const RATING_REPLY_MAX = 500;
export const COURIER_NAME_MAX = 60;
export const DEAL_PHOTO_MAX_BYTES = 8 * 1024 * 1024;
export const DEAL_PHOTOS_PER_UPLOAD = 6;
/** Ratings stay editable this long and become visible to the other side after this long. */
export const RATING_EDIT_MS = 7 * 86_400_000;
export const RATING_WINDOW_MS = 14 * 86_400_000;
export const COMPLAINT_WINDOW_MS = 3 * 86_400_000;
export const AUTO_COMPLETE_MS = 14 * 86_400_000;
/** Pay-by deadlines closer than this are urgent. */
export const PAY_BY_URGENT_MS = 2 * 60 * 60 * 1000;

const text = (min: number, max: number) => z.string().trim().min(min).max(max);
const digits6 = z.string().regex(/^\d{6}$/, "six digits");

const place = {
  place: text(1, 200).nullable().optional(),
  spotId: z.string().max(64).nullable().optional(),
};

export const dealDeliveryInput = z.strictObject({
  mode: z.enum(DEAL_DELIVERY_MODES),
  ...place,
  meetupAt: isoDateTime.optional(),
});
export const dealFeeInput = z.strictObject({
  amount: z.number().min(0).max(100_000),
  paidBy: z.enum(SHIPPING_PAYERS),
  courier: z.enum(COURIER_IDS).optional(),
});
export const dealShippedInput = z
  .strictObject({
    courier: z.enum(COURIER_IDS),
    courierName: text(1, COURIER_NAME_MAX).optional(),
    trackingNumber: text(4, 40)
      .regex(/^[A-Za-z0-9-]+$/, "letters, digits and dashes")
      .optional(),
  })
  .refine((s) => s.courier !== "other" || !!s.courierName, {
    path: ["courierName"],
    message: "name the courier",
  });
export const dealCancelInput = z.strictObject({ reason: text(1, DEAL_REASON_MAX).optional() });
export const dealNoShowInput = z.strictObject({ cancel: z.boolean() });
export const dealRescheduleInput = z.strictObject({ meetupAt: isoDateTime, ...place });
export const dealAddressInput = z.strictObject({ addressId: z.string().max(64) });
export const dealComplaintInput = z.strictObject({
  details: text(DEAL_COMPLAINT_MIN, DEAL_COMPLAINT_MAX),
  photoIds: z.array(z.string().max(64)).max(DEAL_PHOTOS_PER_UPLOAD).optional(),
});
export const dealReportInput = z.strictObject({
  reason: z.enum(DISPUTE_REASONS),
  details: text(1, DEAL_REASON_MAX).optional(),
});
export const dealCombineInput = z.strictObject({ intoDealId: z.string().max(64) });
export const handoverTokenInput = z.strictObject({ token: text(1, 300) });
export const handoverCodeInput = z.strictObject({ code: digits6 });
export const dealPhotoRole = z.enum(["sender", "recipient"]);

const ratingTag = z.enum([...POSITIVE_RATING_TAGS, ...NEGATIVE_RATING_TAGS]);
const ratingFields = {
  stars: z.number().int().min(1).max(5),
  tags: z.array(ratingTag).max(9).default([]),
  comment: text(1, RATING_COMMENT_MAX).nullable().optional(),
};
/** A low rating must say what went wrong, with a tag and a comment long enough to read. */
const lowRatingExplained = (r: { stars: number; tags: string[]; comment?: string | null }) =>
  r.stars > 2 ||
  (r.tags.some((t) => (NEGATIVE_RATING_TAGS as readonly string[]).includes(t)) &&
    (r.comment ?? "").length >= RATING_LOW_COMMENT_MIN);
const lowRatingMessage = {
  path: ["comment"],
  message: `for 1 or 2 stars pick what went wrong and describe it in at least ${RATING_LOW_COMMENT_MIN} characters`,
};
export const ratingInput = z.strictObject(ratingFields).refine(lowRatingExplained, lowRatingMessage);
export const ratingPatch = ratingInput;
export const ratingReplyInput = z.strictObject({ text: text(1, RATING_REPLY_MAX) });
export type RatingInput = z.infer<typeof ratingInput>;

// ---------------------------------------------------------------------------------------
// Answers

const money = z.object({ amount: z.number(), currency: z.string() });
const shipment = z.object({
  at: isoDateTime,
  courier: z.string(),
  courierName: z.string().nullable(),
  trackingNumber: z.string().nullable(),
  trackingUrl: z.string().nullable(),
});
const byMe = z.object({ id: z.string(), byMe: z.boolean() });

export const dealLineView = z.object({
  id: z.string(),
  offerId: z.string(),
  itemId: z.string(),
  title: z.string(),
  quantity: z.number(),
  unitPrice: z.number(),
});

export const dealRecord = z.object({
  id: z.string(),
  proposalId: z.string().nullable(),
  offerId: z.string().nullable(),
  status: z.enum(DEAL_STATUSES),
  role: z.enum(DEAL_ROLES),
  counterpart: z.object({ id: z.string(), username: z.string().nullable(), displayName: z.string() }).nullable(),
  deliveryMode: z.enum(DEAL_DELIVERY_MODES).nullable(),
  actions: z.array(z.enum(DEAL_ACTIONS)),
  steps: z.object({
    payer: z.boolean(),
    paidAt: isoDateTime.nullable(),
    paymentReceivedAt: isoDateTime.nullable(),
    iGive: z.boolean(),
    theyGive: z.boolean(),
    myShipment: shipment.nullable(),
    theirShipment: shipment.nullable(),
    receivedAt: isoDateTime.nullable(),
    myMetAt: isoDateTime.nullable(),
    theirMetAt: isoDateTime.nullable(),
  }),
  total: money,
  lines: z.array(dealLineView),
  shipping: z
    .object({
      fee: money.nullable(),
      feeNeeded: z.boolean(),
      paidBy: z.enum(SHIPPING_PAYERS).nullable(),
      buyerShare: z.number(),
      total: z.number(),
      photos: z.array(
        z.object({
          id: z.string(),
          mine: z.boolean(),
          role: dealPhotoRole,
          thumbUrl: z.string(),
          createdAt: isoDateTime,
        }),
      ),
      photosRequired: z.boolean(),
      photosMinPhp: z.number(),
      complaintUntil: isoDateTime.nullable(),
      addressShared: z.boolean(),
    })
    .nullable(),
  meetup: z
    .object({ place: z.string().nullable(), at: isoDateTime.nullable(), spotId: z.string().nullable() })
    .nullable(),
  meetupInfo: z
    .object({
      firstMeetup: z.boolean(),
      theirAtSpotAt: isoDateTime.nullable(),
      myAtSpotAt: isoDateTime.nullable(),
      noShowByThem: z.boolean(),
      noShowByMe: z.boolean(),
      reschedule: z
        .object({ byMe: z.boolean(), at: isoDateTime, place: z.string().nullable(), spotId: z.string().nullable() })
        .nullable(),
      qr: z.object({ canShow: z.boolean(), canScan: z.boolean(), awaitingBuyer: z.boolean() }),
    })
    .nullable(),
  cancelRequestedBy: z.enum(["me", "them"]).nullable(),
  payBy: z.object({ at: isoDateTime, state: z.enum(["open", "overdue", "paid", "closed"]) }).nullable(),
  combine: byMe.extend({ intoDealId: z.string() }).nullable(),
  ratingGiven: z
    .object({
      id: z.string(),
      stars: z.number(),
      comment: z.string().nullable(),
      tags: z.array(z.string()),
      editableUntil: isoDateTime,
    })
    .nullable(),
  ratingWindowEndsAt: isoDateTime.nullable(),
  ratingReceivedHidden: z.boolean(),
  reportedByMe: z.boolean(),
  autoCompleteAt: isoDateTime.nullable(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type DealRecord = z.infer<typeof dealRecord>;

export const dealEvent = z.object({
  id: z.string(),
  type: z.string(),
  actor: z.string(),
  createdAt: isoDateTime,
  payload: z.record(z.string(), z.unknown()),
});
export type DealEvent = z.infer<typeof dealEvent>;
export const dealDetail = z.object({ deal: dealRecord, events: z.array(dealEvent) });
export type DealDetail = z.infer<typeof dealDetail>;
export const dealList = z.object({ items: z.array(dealRecord), nextCursor: z.string().nullable() });

export const DEAL_LIST_TABS = ["open", "completed", "cancelled"] as const;

export const handoverCode = z.object({
  qr: z.string(),
  code: digits6,
  expiresAt: isoDateTime,
  ttlMs: z.number(),
});
export type HandoverCode = z.infer<typeof handoverCode>;

export const combineCandidates = z.object({
  items: z.array(z.object({ id: z.string(), total: money, payBy: isoDateTime.nullable(), createdAt: isoDateTime })),
});
export const dealMergeRecord = z.object({
  id: z.string(),
  fromDealId: z.string(),
  intoDealId: z.string(),
  status: z.enum(["open", "accepted", "declined", "cancelled"]),
  byMe: z.boolean(),
});

export const ratingRecord = z.object({
  id: z.string(),
  dealId: z.string(),
  stars: z.number(),
  tags: z.array(z.string()),
  comment: z.string().nullable(),
  reply: z.string().nullable(),
  rater: z.object({ username: z.string().nullable(), displayName: z.string() }),
  deliveryMode: z.enum(DEAL_DELIVERY_MODES).nullable(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type RatingRecord = z.infer<typeof ratingRecord>;
export const userRatings = z.object({
  average: z.number().nullable(),
  count: z.number(),
  items: z.array(ratingRecord),
  nextCursor: z.string().nullable(),
});

export const courierDetection = z.object({ couriers: z.array(z.enum(COURIER_IDS)) });
export const courierDetectInput = z.strictObject({ trackingNumber: text(1, 40) });

/** The buyer's share of a shipping fee: all of it, half rounded up to the cent, or none. */
export function buyerShippingShare(fee: number, paidBy: (typeof SHIPPING_PAYERS)[number]): number {
  if (paidBy === "buyer") return fee;
  if (paidBy === "split") return Math.ceil((fee * 100) / 2) / 100;
  return 0;
}
