import { z } from "zod";
import { catalogFilter, binderPagePlan, binderSort } from "../inputs";
import {
  BINDER_BREAKS,
  BINDER_KINDS,
  BINDER_RULE_LANGS,
  BINDER_SYNCS,
  BINDER_VISIBILITIES,
  LISTING_VISIBILITIES,
  PLACEHOLDER_STYLES,
  binderLayout,
} from "../binders";
import { catalogItem } from "./catalog";
import { copyAttributes, copyRecord } from "./inventory";
import { isoDateTime } from "./common";

// Binders (/v1/binders), their pages and pocket planning, placeholders and the public trade binder.

export const binderRecord = z.object({
  id: z.string(),
  name: z.string(),
  kind: z.enum(BINDER_KINDS),
  visibility: z.enum(BINDER_VISIBILITIES),
  isBulk: z.boolean(),
  isSlabs: z.boolean(),
  ...binderLayout.shape,
  openForTrade: z.boolean(),
  upForSale: z.boolean(),
  salePercent: z.number().int(),
  tradePercent: z.number().int(),
  listingVisibility: z.enum(LISTING_VISIBILITIES),
  rule: catalogFilter.nullable(),
  collectionId: z.string().nullable(),
  ruleLang: z.enum(BINDER_RULE_LANGS),
  ruleSortKeys: binderSort,
  ruleSections: binderPagePlan.shape.sections,
  ruleBreak: z.enum(BINDER_BREAKS),
  ruleSync: z.enum(BINDER_SYNCS),
  autoAssign: z.boolean(),
  /** What the last nightly "add at the end" run did, for the notice on the binder page. */
  lastSync: z.object({ at: isoDateTime, added: z.number().int(), shifted: z.number().int() }).nullable(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type BinderRecord = z.infer<typeof binderRecord>;

export const binderSummary = binderRecord.extend({
  planned: z.number().int(),
  owned: z.number().int(),
  copies: z.number().int(),
  valueUsd: z.number(),
  usedPages: z.number().int(),
  cover: catalogItem.nullable(),
});
export type BinderSummary = z.infer<typeof binderSummary>;
export const binderList = z.object({ items: z.array(binderSummary) });

export const placedCopy = z.object({ id: z.string(), ...copyAttributes.shape, quantity: z.number().int() });
export const binderSlot = z.object({
  id: z.string(),
  position: z.number().int(),
  page: z.number().int(),
  itemId: z.string(),
  variant: z.string(),
  item: catalogItem,
  copy: placedCopy.nullable(),
});
export type BinderSlot = z.infer<typeof binderSlot>;
export const binderPages = z.object({
  binder: binderRecord,
  usedPages: z.number().int(),
  /** Pockets planned in the whole binder, whatever range of pages the answer holds. */
  planned: z.number().int(),
  pages: z.array(z.object({ index: z.number().int(), slots: z.array(binderSlot) })),
});
export type BinderPages = z.infer<typeof binderPages>;

export const fillAnswer = z.object({
  added: z.number().int(),
  skippedPlanned: z.number().int(),
  skippedNoSpace: z.number().int(),
  /** A dry run's pockets, in order (at most the review limit); `added` counts them all. */
  placements: z
    .array(z.object({ itemId: z.string(), variant: z.string(), position: z.number().int(), item: catalogItem }))
    .optional(),
});
export const moveAnswer = z.object({ moved: z.number().int() });
export const slotMove = z.object({
  slotId: z.string(),
  itemId: z.string(),
  from: z.number().int(),
  to: z.number().int(),
});
export const replanAnswer = z.object({ dryRun: z.boolean(), moves: z.array(slotMove) });
export type ReplanAnswer = z.infer<typeof replanAnswer>;
export const sortInPlacement = z.object({
  slotId: z.string(),
  position: z.number().int(),
  itemId: z.string(),
  copyId: z.string(),
});
export const sortInAnswer = z.object({ dryRun: z.boolean(), placements: z.array(sortInPlacement) });
export type SortInAnswer = z.infer<typeof sortInAnswer>;
export const slotCopyChoice = z.object({
  copy: copyRecord,
  placedHere: z.number().int(),
  binderName: z.string().nullable(),
  available: z.boolean(),
});
export const slotCopies = z.object({ items: z.array(slotCopyChoice) });
export const slotAnswer = binderSlot;

export const placeholderPrefsAnswer = z.object({
  style: z.enum(PLACEHOLDER_STYLES),
  showName: z.boolean(),
  showNumber: z.boolean(),
  showPrice: z.boolean(),
});
export const placeholderPreview = z.object({
  items: z.array(
    z.object({
      itemId: z.string(),
      style: z.enum(PLACEHOLDER_STYLES),
      lines: z.array(z.string()),
      priceUsd: z.number().nullable(),
    }),
  ),
});

export const tradeBinderCard = z.object({
  slotId: z.string(),
  position: z.number().int(),
  item: catalogItem,
  copy: placedCopy,
  forTrade: z.boolean(),
  forSale: z.boolean(),
});
export const tradeBinder = z.object({
  username: z.string(),
  displayName: z.string(),
  binders: z.array(
    z.object({
      id: z.string(),
      name: z.string(),
      openForTrade: z.boolean(),
      upForSale: z.boolean(),
      tradePercent: z.number().int(),
      salePercent: z.number().int(),
      cards: z.array(tradeBinderCard),
    }),
  ),
});
export type TradeBinder = z.infer<typeof tradeBinder>;
