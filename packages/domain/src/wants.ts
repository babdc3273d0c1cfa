import { z } from "zod";
import { currency } from "./money";
import { POST_KINDS, visibility } from "./vocab";
import { catalogItem } from "./answers/catalog";
import { isoDateTime } from "./answers/common";

// Wishlists, decks and "Sell your extras": what a user wants, what a deck needs, and the
// copies left over once both are served.

// ---------------------------------------------------------------------------------------
// Wishlists

export const WISHLIST_PRIORITIES = ["low", "normal", "high"] as const;
export const wishlistPriority = z.enum(WISHLIST_PRIORITIES);
export type WishlistPriority = z.infer<typeof wishlistPriority>;
/** Where a wishlist came from: made by hand, kept for a collection, or filled from a deck. */
export const WISHLIST_SOURCES = ["manual", "collection", "deck"] as const;

export const WISHLIST_LIMITS = {
  wishlistsPerUser: 50,
  itemsPerWishlist: 2000,
  /** Rows one bulk request may add or remove. */
  bulkItems: 500,
  nameMax: 60,
  descriptionMax: 300,
  noteMax: 300,
  quantityMax: 99,
  targetPriceMax: 10_000_000,
} as const;

const itemId = z.string().trim().min(1).max(80);
const variantName = z.string().trim().min(1).max(40);
const targetPrice = z.number().positive().max(WISHLIST_LIMITS.targetPriceMax);

export const wishlistInput = z.strictObject({
  name: z.string().trim().min(1).max(WISHLIST_LIMITS.nameMax),
  description: z.string().trim().max(WISHLIST_LIMITS.descriptionMax).optional(),
  visibility: visibility.default("private"),
});
export type WishlistInput = z.infer<typeof wishlistInput>;
export const wishlistPatch = z.strictObject({
  name: z.string().trim().min(1).max(WISHLIST_LIMITS.nameMax).optional(),
  description: z.string().trim().max(WISHLIST_LIMITS.descriptionMax).nullable().optional(),
  visibility: visibility.optional(),
});

export const wishItemInput = z.strictObject({
  itemId,
  /** A wanted printing; absent or null when any printing will do. */
  variant: variantName.nullable().optional(),
  quantity: z.number().int().min(1).max(WISHLIST_LIMITS.quantityMax).default(1),
  priority: wishlistPriority.default("normal"),
  targetPrice: targetPrice.nullable().optional(),
  currency: currency.optional(),
  note: z.string().trim().max(WISHLIST_LIMITS.noteMax).optional(),
});
export type WishItemInput = z.infer<typeof wishItemInput>;
export const wishItemPatch = z.strictObject({
  variant: variantName.nullable().optional(),
  quantity: z.number().int().min(1).max(WISHLIST_LIMITS.quantityMax).optional(),
  priority: wishlistPriority.optional(),
  targetPrice: targetPrice.nullable().optional(),
  currency: currency.optional(),
  note: z.string().trim().max(WISHLIST_LIMITS.noteMax).nullable().optional(),
  alertEnabled: z.boolean().optional(),
});
export const wishItemsBulkInput = z.strictObject({
  items: z.array(wishItemInput).min(1).max(WISHLIST_LIMITS.bulkItems),
});
export const wishItemsBulkDelete = z.strictObject({
  ids: z.array(z.string().max(64)).min(1).max(WISHLIST_LIMITS.bulkItems),
});
/** Sets (or with a null price, clears) the price alert of one wishlist row. */
export const wishAlertInput = z.strictObject({
  itemRowId: z.string().max(64),
  targetPrice: targetPrice.nullable(),
  currency: currency.optional(),
  enabled: z.boolean().default(true),
});
/** Switches every alert of a wishlist on or off at once. */
export const wishAlertsPatch = z.strictObject({ enabled: z.boolean() });

export const ALERT_STATES = ["above", "below"] as const;

export const wishlistRecord = z.object({
  id: z.string(),
  name: z.string(),
  description: z.string().nullable(),
  visibility,
  source: z.enum(WISHLIST_SOURCES),
  sourceId: z.string().nullable(),
  itemCount: z.number().int(),
  alertCount: z.number().int(),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type WishlistRecord = z.infer<typeof wishlistRecord>;
export const wishlistList = z.object({ items: z.array(wishlistRecord) });

export const wishItemRecord = z.object({
  id: z.string(),
  wishlistId: z.string(),
  itemId: z.string(),
  variant: z.string().nullable(),
  quantity: z.number().int(),
  priority: wishlistPriority,
  targetPrice: z.number().nullable(),
  currency: z.string().nullable(),
  alertEnabled: z.boolean(),
  /** Where the market price stood against the target when the alert job last looked. */
  alertState: z.enum(ALERT_STATES).nullable(),
  alertFiredAt: isoDateTime.nullable(),
  note: z.string().nullable(),
  /** Copies of the item the user owns (of the wanted printing, when one is named). */
  owned: z.number().int(),
  item: catalogItem.nullable(),
  createdAt: isoDateTime,
});
export type WishItemRecord = z.infer<typeof wishItemRecord>;
export const wishlistDetail = wishlistRecord.extend({ items: z.array(wishItemRecord) });
export type WishlistDetail = z.infer<typeof wishlistDetail>;
export const wishItemsAdded = z.object({
  added: z.array(wishItemRecord),
  /** Rows of the request that were already on the list, by their index in the request. */
  skipped: z.array(z.object({ index: z.number().int(), itemId: z.string(), reason: z.string() })),
});
export const wishItemIds = z.object({ ids: z.array(z.string()), itemIds: z.array(z.string()) });
export const wishAlertList = z.object({
  enabled: z.boolean(),
  items: z.array(wishItemRecord),
});
export const wishlistDeleted = z.object({ id: z.string(), deleted: z.literal(true) });
export const removedAnswer = z.object({ removed: z.number().int() });

/** An item on any of the user's wishlists, for the heart on card tiles. */
export const wishedItem = z.object({
  itemId: z.string(),
  variant: z.string().nullable(),
  wishlistId: z.string(),
  itemRowId: z.string(),
  priority: wishlistPriority,
  targetPrice: z.number().nullable(),
  currency: z.string().nullable(),
});
export type WishedItem = z.infer<typeof wishedItem>;
export const wishedItems = z.object({ items: z.array(wishedItem) });

export const boardMatch = z.object({
  offerId: z.string(),
  kind: z.string(),
  title: z.string(),
  amount: z.number(),
  currency: z.string(),
  seller: z.object({ id: z.string(), username: z.string().nullable(), name: z.string() }),
  /** The offer's lines that a wished row asks for. */
  lines: z.array(
    z.object({
      itemId: z.string(),
      variant: z.string(),
      condition: z.string(),
      quantity: z.number().int(),
      itemRowId: z.string(),
    }),
  ),
  createdAt: isoDateTime,
});
export type BoardMatch = z.infer<typeof boardMatch>;
export const boardMatches = z.object({ items: z.array(boardMatch) });

// ---------------------------------------------------------------------------------------
// Decks

export const DECK_FORMATS = ["standard", "expanded", "unlimited"] as const;
export const deckFormat = z.enum(DECK_FORMATS);
export type DeckFormat = z.infer<typeof deckFormat>;
export const DECK_SECTIONS = ["pokemon", "trainer", "energy"] as const;
export type DeckSection = (typeof DECK_SECTIONS)[number];

export const DECK_RULES = {
  /** A constructed deck holds exactly this many cards. */
  deckSize: 60,
  /** Copies of one card name a deck may hold; basic Energy is exempt. */
  copiesPerName: 4,
  /** Regulation marks legal in Standard this season. */
  standardMarks: ["H", "I", "J"],
  /** Expanded starts with the Black & White series. */
  expandedFrom: "2011-04-25",
} as const;

export const DECK_LIMITS = {
  decksPerUser: 100,
  nameMax: 60,
  descriptionMax: 1000,
  /** Distinct cards in one deck. */
  distinctCards: 60,
  /** Copies of one card in one deck; counts beyond the copy rule are shown as an issue. */
  countMax: 60,
  importTextMax: 20_000,
  importLinesMax: 300,
} as const;

export const deckCardInput = z.strictObject({
  itemId,
  count: z.number().int().min(1).max(DECK_LIMITS.countMax),
});
export const deckCardsInput = z.array(deckCardInput).max(DECK_LIMITS.distinctCards);
export const deckInput = z.strictObject({
  name: z.string().trim().min(1).max(DECK_LIMITS.nameMax),
  format: deckFormat.default("standard"),
  description: z.string().trim().max(DECK_LIMITS.descriptionMax).optional(),
  cards: deckCardsInput.default([]),
});
export type DeckInput = z.infer<typeof deckInput>;
export const deckPatch = z.strictObject({
  name: z.string().trim().min(1).max(DECK_LIMITS.nameMax).optional(),
  format: deckFormat.optional(),
  description: z.string().trim().max(DECK_LIMITS.descriptionMax).nullable().optional(),
  cards: deckCardsInput.optional(),
});
export const deckAnalyzeInput = z.strictObject({ format: deckFormat.default("standard"), cards: deckCardsInput });
export const deckImportInput = z.strictObject({ text: z.string().max(DECK_LIMITS.importTextMax) });
export const deckWishlistInput = z.strictObject({
  /** An existing wishlist of the user; without one a new list is made for the deck. */
  wishlistId: z.string().max(64).optional(),
});
export const deckCardsQuery = z.object({
  q: z.string().trim().min(1).max(80),
  format: deckFormat.default("standard"),
  limit: z.coerce.number().int().min(1).max(50).default(20),
});

export const deckCard = z.object({
  itemId: z.string(),
  count: z.number().int(),
  section: z.enum(DECK_SECTIONS),
  item: catalogItem.nullable(),
});
export const DECK_ISSUES = [
  "deck_size",
  "too_many_copies",
  "not_in_format",
  "no_basic_pokemon",
  "unknown_card",
  "not_a_card",
] as const;
export const deckIssue = z.object({
  code: z.enum(DECK_ISSUES),
  itemId: z.string().optional(),
  name: z.string().optional(),
  count: z.number().int().optional(),
  limit: z.number().int().optional(),
});
export type DeckIssue = z.infer<typeof deckIssue>;
export const deckAnalysis = z.object({
  format: deckFormat,
  total: z.number().int(),
  counts: z.object({ pokemon: z.number().int(), trainer: z.number().int(), energy: z.number().int() }),
  legal: z.boolean(),
  issues: z.array(deckIssue),
  cards: z.array(
    z.object({ itemId: z.string(), need: z.number().int(), owned: z.number().int(), missing: z.number().int() }),
  ),
  missingCount: z.number().int(),
});
export type DeckAnalysis = z.infer<typeof deckAnalysis>;
export const deckRecord = z.object({
  id: z.string(),
  name: z.string(),
  format: deckFormat,
  description: z.string().nullable(),
  cardCount: z.number().int(),
  cards: z.array(deckCard),
  createdAt: isoDateTime,
  updatedAt: isoDateTime,
});
export type DeckRecord = z.infer<typeof deckRecord>;
export const deckSummary = deckRecord.omit({ cards: true }).extend({ missingCount: z.number().int() });
export const deckList = z.object({ items: z.array(deckSummary) });
export const deckDetail = deckRecord.extend({ analysis: deckAnalysis });
export type DeckDetail = z.infer<typeof deckDetail>;
export const deckDeleted = z.object({ id: z.string(), deleted: z.literal(true) });
export const deckImportPreview = z.object({
  cards: z.array(deckCard.extend({ line: z.number().int() })),
  /** Lines that named a card we could not find or could not be read at all, never dropped. */
  unmatched: z.array(
    z.object({ line: z.number().int(), text: z.string(), reason: z.enum(["unreadable", "not_found"]) }),
  ),
});
export type DeckImportPreview = z.infer<typeof deckImportPreview>;
export const deckWishlistAnswer = z.object({
  wishlistId: z.string(),
  added: z.number().int(),
  updated: z.number().int(),
});
export const itemListAnswer = z.object({ items: z.array(catalogItem) });

// ---------------------------------------------------------------------------------------
// Extras

export const extrasKind = z.enum(POST_KINDS);
export const extrasQuery = z.object({
  kind: extrasKind.default("wts"),
  wishlistId: z.string().max(64).optional(),
});
export const EXTRAS_LIMITS = { keepMax: 20, dismissedMax: 5000 } as const;
export const extrasSettings = z.object({
  /** Copies kept of every card beyond what decks, wishlists and collections need. */
  keep: z.number().int().min(0).max(EXTRAS_LIMITS.keepMax),
  includeGraded: z.boolean(),
  /** Extras worth less than this (in US dollars) are not worth listing. */
  minValueUsd: z.number().min(0).max(100_000),
});
export type ExtrasSettings = z.infer<typeof extrasSettings>;
export const EXTRAS_DEFAULTS: ExtrasSettings = { keep: 0, includeGraded: false, minValueUsd: 0 };
export const extrasSettingsInput = extrasSettings.partial().strict();
export const extrasDismissInput = z.strictObject({ itemId, undo: z.boolean().default(false) });

export const extraRow = z.object({
  itemId: z.string(),
  item: catalogItem.nullable(),
  owned: z.number().int(),
  /** Copies decks, wishlists and collections ask for, plus the copies the user keeps. */
  needed: z.number().int(),
  /** Copies to sell or trade (wts, wtt) or to look for (wtb). */
  quantity: z.number().int(),
  /** The user's copies (lots) to list, most plentiful first; empty for wtb. */
  copyIds: z.array(z.string()),
  valueUsd: z.number().nullable(),
});
export type ExtraRow = z.infer<typeof extraRow>;
export const extrasAnswer = z.object({
  kind: extrasKind,
  items: z.array(extraRow),
  settings: extrasSettings,
  totalQuantity: z.number().int(),
  totalValueUsd: z.number(),
});
export type ExtrasAnswer = z.infer<typeof extrasAnswer>;
export const extrasTip = z.object({ show: z.boolean(), count: z.number().int(), valueUsd: z.number() });
