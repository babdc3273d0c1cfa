import { z } from "zod";
import { catalogFilter } from "../inputs";
import { COLLECTION_LANG_FILTERS, COLLECTION_STATUSES, COMPLETION_LEVELS } from "../collections";
import { catalogItem } from "./catalog";
import { isoDate, isoDateTime } from "./common";

// Collections (/v1/collections), set progress (/v1/sets), closest completions (/v1/completion)
// and upgrade suggestions (/v1/allocation).

export const collectionProgress = z.object({
  percent: z.number(),
  owned: z.number().int(),
  total: z.number().int(),
  valueOwnedUsd: z.number(),
  /** Pictures of a few wanted cards, dearest first, and which of them are owned. */
  preview: z.array(catalogItem),
  previewOwned: z.array(z.boolean()),
});

export const collectionSummary = z.object({
  id: z.string(),
  name: z.string(),
  description: z.string().nullable(),
  pinned: z.boolean(),
  status: z.enum(COLLECTION_STATUSES),
  upcomingStart: isoDate.nullable(),
  progress: collectionProgress,
  copyCount: z.number().int(),
  incomingCount: z.number().int(),
  upgradeCount: z.number().int(),
});
export type CollectionSummary = z.infer<typeof collectionSummary>;

export const defaultCollection = z.object({
  id: z.literal("unsorted"),
  copyCount: z.number().int(),
  incomingCount: z.number().int(),
  needsChoice: z.number().int(),
  preview: z.array(catalogItem),
});
export const collectionList = z.object({ items: z.array(collectionSummary), defaultCollection });
export type CollectionList = z.infer<typeof collectionList>;

export const collectionRecord = collectionSummary.extend({
  rules: z.array(catalogFilter),
  includes: z.array(z.string()),
  excludes: z.array(z.string()),
  completionLevel: z.enum(COMPLETION_LEVELS),
  langFilter: z.enum(COLLECTION_LANG_FILTERS),
  includeJumbo: z.boolean(),
  includeErrorPrints: z.boolean(),
  /** Cards the rules name, before hand-picked additions and exclusions. */
  ruleCount: z.number().int(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type CollectionRecord = z.infer<typeof collectionRecord>;
export const collectionAnswer = z.object({ collection: collectionRecord });

/** A card of a collection as its page lists it: what the grid shows and sorts by. */
export const coverageCard = z.object({
  id: z.string(),
  name: z.string(),
  number: z.string().nullable(),
  setId: z.string(),
  setName: z.string(),
  rarity: z.string().nullable(),
  releaseDate: z.string().nullable(),
  language: z.string(),
  dexIds: z.array(z.number()),
  usd: z.number().nullable(),
  picture: z.string().nullable(),
  /** The printings counted for this card ("" is any printing) and how many of them are owned. */
  wanted: z.number().int(),
  owned: z.number().int(),
  copies: z.number().int(),
  /** Binders that plan a pocket for the card. */
  binders: z.number().int(),
  handPicked: z.boolean(),
  addedAt: isoDateTime.nullable(),
});
export type CoverageCard = z.infer<typeof coverageCard>;
const cardList = z.object({ count: z.number().int(), items: z.array(catalogItem) });
/** Cards of the collection in no binder, or in two or more; their ids name entries of `cards`. */
const idList = z.object({ count: z.number().int(), itemIds: z.array(z.string()) });
export const collectionCoverage = z.object({
  collectionId: z.string(),
  owned: z.number().int(),
  total: z.number().int(),
  copies: z.number().int(),
  cards: z.array(coverageCard),
  unassigned: idList,
  overlaps: idList,
  species: z.array(z.object({ dexId: z.number().int(), name: z.string().nullable(), count: z.number().int() })),
  languages: z.array(z.string()),
});
export type CollectionCoverage = z.infer<typeof collectionCoverage>;

export const collectionMissing = z.object({ count: z.number().int(), items: z.array(catalogItem) });

export const collectionPreview = z.object({
  count: z.number().int(),
  ruleCount: z.number().int(),
  owned: z.number().int(),
  sample: z.array(catalogItem),
});

export const collectionPick = z.object({
  copyId: z.string(),
  item: catalogItem,
  variant: z.string(),
  condition: z.string(),
  /** The collections the copy fits, and the one it is assigned to (null while it waits). */
  fits: z.array(z.object({ id: z.string(), name: z.string() })),
  assignedTo: z.string().nullable(),
});
export const collectionPicks = z.object({ items: z.array(collectionPick) });

export const releaseHint = z.object({
  /** The latest Philippine release day of the chosen sets that is still ahead, or null. */
  date: isoDate.nullable(),
  setName: z.string().nullable(),
});

export const mergeAnswer = z.object({
  dryRun: z.boolean(),
  collection: collectionRecord,
  total: z.number().int(),
  movedCopies: z.number().int(),
  deleted: z.array(z.object({ id: z.string(), name: z.string() })),
  binders: z.array(z.object({ id: z.string(), name: z.string() })),
  restoredExcludes: z.number().int(),
});
export type MergeAnswer = z.infer<typeof mergeAnswer>;

export const splitPreviewAnswer = z.object({
  total: z.number().int(),
  perBinder: z.array(z.number().int()),
  unassigned: cardList,
  overlaps: cardList,
});
export type SplitPreviewAnswer = z.infer<typeof splitPreviewAnswer>;
export const splitAnswer = z.object({
  binders: z.array(z.object({ id: z.string(), name: z.string(), planned: z.number().int() })),
});

// ---------------------------------------------------------------------------------------
// Sets and completion

export const setProgress = z.object({
  setId: z.string(),
  setName: z.string(),
  level: z.enum(COMPLETION_LEVELS),
  goal: z.enum(COMPLETION_LEVELS).nullable(),
  owned: z.number().int(),
  total: z.number().int(),
  percent: z.number(),
  valueOwnedUsd: z.number(),
  valueMissingUsd: z.number(),
  /** Item ids of the set's cards that are owned (at the level). */
  ownedIds: z.array(z.string()),
});
export type SetProgress = z.infer<typeof setProgress>;
export const setMissing = z.object({
  setId: z.string(),
  items: z.array(z.object({ item: catalogItem, printings: z.array(z.string()) })),
});
export const missingWishlistAnswer = z.object({
  wishlistId: z.string(),
  added: z.number().int(),
  skipped: z.number().int(),
});
export const closestCompletions = z.object({
  items: z.array(
    z.object({
      setId: z.string(),
      setName: z.string(),
      owned: z.number().int(),
      total: z.number().int(),
      percent: z.number(),
      missingValueUsd: z.number(),
      cover: catalogItem.nullable(),
    }),
  ),
});

// ---------------------------------------------------------------------------------------
// Upgrades

const suggestedCopy = z.object({
  id: z.string(),
  variant: z.string(),
  condition: z.string(),
  grader: z.string().nullable(),
  grade: z.number().nullable(),
  binderId: z.string().nullable(),
  binderName: z.string().nullable(),
});
export const allocationSuggestion = z.object({
  id: z.string(),
  kind: z.enum(["upgrade", "fill"]),
  collection: z.object({ id: z.string(), name: z.string() }),
  binder: z.object({ id: z.string(), name: z.string() }),
  slotId: z.string(),
  item: catalogItem,
  /** The copy in the pocket now (null for an empty pocket) and the better one to put there. */
  current: suggestedCopy.nullable(),
  better: suggestedCopy,
});
export type AllocationSuggestion = z.infer<typeof allocationSuggestion>;
export const allocationList = z.object({ items: z.array(allocationSuggestion) });
export const allocationSummary = z.object({
  upgrades: z.number().int(),
  fills: z.number().int(),
  collections: z.array(
    z.object({ id: z.string(), name: z.string(), upgrades: z.number().int(), fills: z.number().int() }),
  ),
});
export const allocationApplied = z.object({ applied: z.number().int() });
