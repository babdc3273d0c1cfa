import { z } from "zod";
import { priceRecord } from "../api";
import { OFFER_KINDS, OFFER_STATUSES, saleFormatInput } from "../inputs-trading";
import { DELIVERIES, PAYMENT_METHOD_TYPES, SHIPPING_PAYERS } from "../vocab";
import { cursorPage, isoDateTime } from "./common";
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
  quantity: z.number().int(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
  closedAt: isoDateTime.nullable(),
});
export type OfferRecord = z.infer<typeof offerRecord>;
export const offerPage = cursorPage(offerRecord);
export type OfferPage = z.infer<typeof offerPage>;
export const offerDeleted = z.object({ id: z.string(), deleted: z.literal(true) });
