import { z } from "zod";
import { catalogItem } from "./catalog";
import { cursorPage, isoDateTime } from "./common";

// The user's collection (/v1/inventory): copies (lots), disposals, owned cards and facets.

/** What sets one copy of an item apart from another: variant, language, condition and grading. */
export const copyAttributes = z.object({
  variant: z.string(),
  language: z.string(),
  condition: z.string(),
  sealedCondition: z.string().nullable(),
  grader: z.string().nullable(),
  grade: z.number().nullable(),
});

/** A lot: copies of one item in one variant, condition and grading. */
export const copyRecord = z.object({
  id: z.string(),
  itemId: z.string(),
  ...copyAttributes.shape,
  graded: z.boolean(),
  certNumber: z.string().nullable(),
  acquiredHow: z.string(),
  acquiredAt: z.string().nullable(),
  purchasePrice: z.number().nullable(),
  purchaseCurrency: z.string().nullable(),
  binderId: z.string().nullable(),
  note: z.string().nullable(),
  quantity: z.number().int(),
  reservedQuantity: z.number().int(),
  tradeQuantity: z.number().int(),
  forTrade: z.boolean(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type CopyRecord = z.infer<typeof copyRecord>;

/** A lot's value now and what was paid, in US dollars; the gain leaves out lots without a price paid. */
const valueAgainstCost = {
  valueUsd: z.number().nullable(),
  costUsd: z.number().nullable().optional(),
  gainUsd: z.number().nullable().optional(),
};
export const copyPage = cursorPage(copyRecord);

/** What a change of one lot answers: the lot as it is now (null once gone) and the journal entry to undo. */
export const addCopyAnswer = z.object({ copy: copyRecord, eventId: z.string(), batchId: z.string() });
export type AddCopyAnswer = z.infer<typeof addCopyAnswer>;
export const copyChange = z.object({
  copy: copyRecord.nullable(),
  deleted: z.boolean(),
  eventId: z.string(),
  batchId: z.string(),
});
export const copyMove = z.object({
  copy: copyRecord,
  moved: copyRecord.nullable(),
  eventId: z.string().optional(),
  batchId: z.string(),
});

export const disposalRecord = z.object({
  id: z.string(),
  copyId: z.string(),
  itemId: z.string(),
  variant: z.string(),
  kind: z.string(),
  quantity: z.number().int(),
  price: z.number().nullable(),
  currency: z.string().nullable(),
  at: z.string(),
  note: z.string().nullable(),
  status: z.string(),
  createdAt: isoDateTime,
  completedAt: isoDateTime.nullable(),
});
export type DisposalRecord = z.infer<typeof disposalRecord>;
export const disposeAnswer = z.object({
  disposal: disposalRecord,
  copy: copyRecord.nullable(),
  eventId: z.string(),
  batchId: z.string(),
});

export const lots = z.object({
  itemId: z.string(),
  items: z.array(copyRecord.extend({ ...valueAgainstCost, valueUsd: valueAgainstCost.valueUsd.optional() })),
  quantity: z.number().int(),
  reservedQuantity: z.number().int(),
});
export type Lots = z.infer<typeof lots>;

export const ownedCard = z.object({
  item: catalogItem,
  quantity: z.number().int(),
  tradeQuantity: z.number().int(),
  /** How many of the copies are graded, so that a tile can say so. */
  gradedQuantity: z.number().int(),
  lots: z.number().int(),
  variants: z.array(z.string()),
  ...valueAgainstCost,
  lastAddedAt: isoDateTime,
});
export type OwnedCard = z.infer<typeof ownedCard>;
export const ownedCardPage = cursorPage(ownedCard);

const ownedFacet = z.object({ value: z.string(), count: z.number() });
export const inventoryFacets = z.object({
  totals: z.object({
    copies: z.number(),
    items: z.number(),
    valueUsd: z.number(),
    costUsd: z.number().nullable().optional(),
    gainUsd: z.number().nullable().optional(),
    forTrade: z.number(),
  }),
  sets: z.array(ownedFacet.extend({ name: z.string() })),
  rarities: z.array(ownedFacet),
  conditions: z.array(ownedFacet),
  languages: z.array(ownedFacet),
  variants: z.array(ownedFacet),
  graders: z.array(ownedFacet),
});
export type InventoryFacets = z.infer<typeof inventoryFacets>;

export const copyIds = z.object({ ids: z.array(z.string()) });
export const bulkAnswer = z.object({ batchId: z.string(), count: z.number().int() });
export const undoAnswer = z.object({ undone: z.number().int() });
