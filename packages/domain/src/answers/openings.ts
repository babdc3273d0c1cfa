import { z } from "zod";
import { cursorPage, isoDate, isoDateTime } from "./common";
import { currency } from "../money";
import { paging } from "../inputs";

// Pack openings: what was opened (a product of the catalogue, or a sealed copy the user
// owned), where and when, and the cards it gave. Pulls go into the collection as copies
// acquired by `pull`; the opened sealed copy leaves it.

export const OPENING_LIMITS = {
  pullsMax: 200,
  pullQuantityMax: 100,
  placeMax: 80,
  noteMax: 500,
  priceMax: 10_000_000,
} as const;

const day = z.iso.date().refine((date) => {
  const tomorrow = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
  return date <= tomorrow;
}, "must not be in the future");
const place = z.string().trim().max(OPENING_LIMITS.placeMax);
const note = z.string().trim().max(OPENING_LIMITS.noteMax);
const pricePaid = z.number().min(0).max(OPENING_LIMITS.priceMax);

export const openingPull = z.strictObject({
  itemId: z.string().min(1).max(80),
  variant: z.string().min(1).max(40),
  quantity: z.number().int().min(1).max(OPENING_LIMITS.pullQuantityMax).default(1),
});

export const openingCreateBody = z
  .strictObject({
    productItemId: z.string().min(1).max(80).optional(),
    setId: z.string().min(1).max(64).optional(),
    /** A sealed copy of the user's that this opening used up. */
    fromCopyId: z.string().min(1).max(64).optional(),
    place: place.optional(),
    openedAt: day.optional(),
    pricePaid: pricePaid.nullable().optional(),
    currency: currency.optional(),
    note: note.nullable().optional(),
    pulls: z.array(openingPull).min(1).max(OPENING_LIMITS.pullsMax),
    addToCollection: z.boolean().default(true),
  })
  .refine((b) => b.productItemId || b.setId || b.fromCopyId, {
    message: "name the product, its set or the sealed copy opened",
    path: ["productItemId"],
  });

export const openingPatchBody = z.strictObject({
  place: place.optional(),
  openedAt: day.optional(),
  pricePaid: pricePaid.nullable().optional(),
  currency: currency.optional(),
  note: note.nullable().optional(),
});

export const openingsQuery = z.object({ setId: z.string().max(64).optional() }).extend(paging.shape);
export const openingProductsQuery = z.object({
  setId: z.string().max(64).optional(),
  q: z.string().trim().max(100).optional(),
});
export const openingAutofillBody = z.strictObject({
  productItemId: z.string().min(1).max(80).optional(),
  setId: z.string().min(1).max(64).optional(),
});

export const openingPullRecord = z.object({
  itemId: z.string(),
  name: z.string(),
  number: z.string().nullable(),
  rarity: z.string().nullable(),
  variant: z.string(),
  quantity: z.number().int(),
  copyId: z.string().nullable(),
  /** Today's worth of the pulled copies, in the answer's currency. */
  valueMinor: z.number().int().nullable(),
});

export const openingSummary = z.object({
  id: z.string(),
  productItemId: z.string().nullable(),
  productName: z.string().nullable(),
  setId: z.string().nullable(),
  setName: z.string().nullable(),
  place: z.string().nullable(),
  openedAt: isoDate,
  pricePaid: z.number().nullable(),
  currency: z.string().nullable(),
  pullCount: z.number().int(),
  createdAt: isoDateTime,
});

export const openingRecord = openingSummary.extend({
  note: z.string().nullable(),
  fromCopyId: z.string().nullable(),
  addedToCollection: z.boolean(),
  valueCurrency: z.string(),
  pulledValueMinor: z.number().int(),
  /** What the opening cost, in the answer's currency at the rate of the day it was opened. */
  costMinor: z.number().int().nullable(),
  pulls: z.array(openingPullRecord),
});
export const openingPage = cursorPage(openingSummary);

export const ownedSealed = z.object({
  items: z.array(
    z.object({
      copyId: z.string(),
      itemId: z.string(),
      name: z.string(),
      setId: z.string(),
      setName: z.string(),
      productType: z.string().nullable(),
      quantity: z.number().int(),
    }),
  ),
});
export const openingProducts = z.object({
  items: z.array(
    z.object({
      itemId: z.string(),
      name: z.string(),
      setId: z.string(),
      setName: z.string(),
      productType: z.string().nullable(),
    }),
  ),
});
export const openingPlaces = z.object({ items: z.array(z.object({ place: z.string(), count: z.number().int() })) });
export const pullRates = z.object({
  setId: z.string(),
  setName: z.string(),
  openings: z.number().int(),
  pulls: z.number().int(),
  rarities: z.array(
    z.object({
      rarity: z.string(),
      pulls: z.number().int(),
      /** Cards of the rarity per opening. */
      perOpening: z.number(),
    }),
  ),
});
export const openingStats = z.object({
  currency: z.string(),
  openings: z.number().int(),
  spentMinor: z.number().int(),
  pulledValueMinor: z.number().int(),
  bestPull: z.object({ itemId: z.string(), name: z.string(), valueMinor: z.number().int() }).nullable(),
});
export const openingAutofill = z.object({
  setId: z.string().nullable(),
  setName: z.string().nullable(),
  place: z.string().nullable(),
  pricePaid: z.number().nullable(),
  currency: z.string().nullable(),
});
