import { z } from "zod";
import { BINDER_SORT_PRESETS, binderPagePlan, binderSort, catalogFilter } from "./inputs";

// Binders: the layout of pages and pockets, the binder's settings and fill rule, and the
// arithmetic of pages and spreads that the client and the server share.

export const BINDER_NAME_MAX = 60;
export const BINDER_ROWS = { min: 1, max: 6 } as const;
export const BINDER_COLS = { min: 1, max: 6 } as const;
export const BINDER_PAGES = { min: 1, max: 500 } as const;
/** The page count proposed when a binder's page count is first fixed. */
export const BINDER_PROPOSED_PAGES = 40;
/** Pockets a binder can hold at most: the largest page size on the most pages. */
export const BINDER_MAX_POSITIONS = BINDER_PAGES.max * BINDER_ROWS.max * BINDER_COLS.max;
export const BINDER_MOVES_MAX = 500;
/** Cards a fill's review lists, and a reviewed fill may name, at most. */
export const BINDER_REVIEW_MAX = 1000;
export const BINDERS_PER_USER_MAX = 200;

export const BINDER_KINDS = ["standard", "slab"] as const;
export const BINDER_VISIBILITIES = ["private", "friends", "public"] as const;
export const LISTING_VISIBILITIES = ["everyone", "friends"] as const;
export const BINDER_BREAKS = ["none", "set", "series"] as const;
export const BINDER_SYNCS = ["manual", "append"] as const;
export const BINDER_RULE_LANGS = ["en", "ja", "both"] as const;

/** Page sizes offered as rows × columns; a standard binder may also take a custom size. */
export const STANDARD_PAGE_SIZES = [
  [2, 2],
  [3, 3],
  [3, 4],
  [4, 3],
  [4, 4],
] as const;
export const SLAB_PAGE_SIZES = [
  [2, 2],
  [2, 3],
  [3, 2],
] as const;

export function slabSizeAllowed(rows: number, cols: number): boolean {
  return SLAB_PAGE_SIZES.some(([r, c]) => r === rows && c === cols);
}

/** A number typed into a size field: rounded and clamped, an empty or invalid entry is the minimum. */
export function clampSize(value: unknown, limits: { min: number; max: number }): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() ? Number(value) : Number.NaN;
  if (!Number.isFinite(n)) return limits.min;
  return Math.min(limits.max, Math.max(limits.min, Math.round(n)));
}

export const binderLayout = z.strictObject({
  pageRows: z.number().int().min(BINDER_ROWS.min).max(BINDER_ROWS.max),
  pageCols: z.number().int().min(BINDER_COLS.min).max(BINDER_COLS.max),
  pageCount: z.number().int().min(BINDER_PAGES.min).max(BINDER_PAGES.max).nullable(),
  sideBySide: z.boolean(),
  singleFirstPage: z.boolean(),
  singleLastPage: z.boolean(),
});
export type BinderLayout = z.infer<typeof binderLayout>;
export const DEFAULT_LAYOUT: BinderLayout = {
  pageRows: 3,
  pageCols: 3,
  pageCount: null,
  sideBySide: true,
  singleFirstPage: false,
  singleLastPage: false,
};

const binderName = z.string().trim().min(1).max(BINDER_NAME_MAX);
const percent = z.number().int().min(1).max(500);

const tradeSettings = {
  openForTrade: z.boolean().optional(),
  upForSale: z.boolean().optional(),
  salePercent: percent.optional(),
  tradePercent: percent.optional(),
  listingVisibility: z.enum(LISTING_VISIBILITIES).optional(),
};

/** A condition that leaves nothing out would give its section the whole catalogue. */
const holdsCondition = (filter: Record<string, unknown>) =>
  Object.values(filter).some((v) => v !== undefined && v !== "" && !(Array.isArray(v) && v.length === 0));
const ruleSections = binderPagePlan.shape.sections.refine(
  (list) => list.every((section) => holdsCondition(section.filter)),
  "every section needs a condition for its cards",
);

const ruleFields = {
  rule: catalogFilter.nullable().optional(),
  collectionId: z.string().max(64).nullable().optional(),
  ruleLang: z.enum(BINDER_RULE_LANGS).optional(),
  ruleSortKeys: binderSort.optional(),
  ruleSections: ruleSections.optional(),
  ruleBreak: z.enum(BINDER_BREAKS).optional(),
  ruleSync: z.enum(BINDER_SYNCS).optional(),
  autoAssign: z.boolean().optional(),
};

export const createBinderBody = z.strictObject({
  name: binderName,
  visibility: z.enum(BINDER_VISIBILITIES).default("private"),
  kind: z.enum(BINDER_KINDS).default("standard"),
  ...binderLayout.partial().shape,
  ...tradeSettings,
  ...ruleFields,
});
export type CreateBinderBody = z.input<typeof createBinderBody>;

export const patchBinderBody = z.strictObject({
  name: binderName.optional(),
  visibility: z.enum(BINDER_VISIBILITIES).optional(),
  ...tradeSettings,
  ...ruleFields,
});
export type PatchBinderBody = z.input<typeof patchBinderBody>;

export const FILL_SOURCES = ["set", "series", "rule"] as const;
export const fillBody = z.strictObject({
  source: z.enum(FILL_SOURCES),
  id: z.string().min(1).max(64).optional(),
  variants: z.enum(["all", "default"]).default("default"),
  startPosition: z
    .number()
    .int()
    .min(0)
    .max(BINDER_MAX_POSITIONS - 1)
    .optional(),
  /** Plan nothing; answer with the pockets the cards would take, for the collector to review. */
  dryRun: z.boolean().default(false),
  /** Plan only these of the source's cards: the ones a review kept. */
  only: z
    .array(z.strictObject({ itemId: z.string().min(1).max(64), variant: z.string().min(1).max(40) }))
    .max(BINDER_REVIEW_MAX)
    .optional(),
});
export type FillBody = z.input<typeof fillBody>;

const position = z
  .number()
  .int()
  .min(0)
  .max(BINDER_MAX_POSITIONS - 1);
export const moveSlotsBody = z.strictObject({
  moves: z
    .array(z.strictObject({ slotId: z.string().min(1).max(64), position }))
    .min(1)
    .max(BINDER_MOVES_MAX)
    .refine((list) => new Set(list.map((m) => m.slotId)).size === list.length, "each pocket at most once"),
});
export type MoveSlotsBody = z.input<typeof moveSlotsBody>;

export const addSlotBody = z.strictObject({
  itemId: z.string().min(1).max(200),
  variant: z.string().min(1).max(40),
  position: position.optional(),
});
export const patchSlotBody = z.strictObject({
  variant: z.string().min(1).max(40).optional(),
  position: position.optional(),
});
export const slotCopyBody = z.strictObject({ copyId: z.string().min(1).max(64).nullable() });
export const replanBody = z.strictObject({ dryRun: z.boolean().default(true) });
export const sortInBody = z.strictObject({ dryRun: z.boolean().default(true), bulkOnly: z.boolean().default(false) });
export const pagesQuery = z.object({
  from: z.coerce.number().int().min(0).max(BINDER_PAGES.max).optional(),
  to: z.coerce.number().int().min(0).max(BINDER_PAGES.max).optional(),
});

/** The sort of a binder, resolved from its keys or the default preset (catalogue order). */
export function binderSortOrDefault(keys: z.infer<typeof binderSort> | null | undefined) {
  return keys && keys.length > 0 ? keys : [...BINDER_SORT_PRESETS.release];
}

// ---------------------------------------------------------------------------------------
// Placeholders: how planned pockets without a copy are drawn.

export const PLACEHOLDER_STYLES = ["faded", "outline", "blank"] as const;
export const placeholderPrefs = z.strictObject({
  style: z.enum(PLACEHOLDER_STYLES),
  showName: z.boolean(),
  showNumber: z.boolean(),
  showPrice: z.boolean(),
});
export type PlaceholderPrefs = z.infer<typeof placeholderPrefs>;
export const DEFAULT_PLACEHOLDER_PREFS: PlaceholderPrefs = {
  style: "faded",
  showName: true,
  showNumber: true,
  showPrice: false,
};
export const PLACEHOLDER_PREVIEW_MAX = 36;
export const placeholderPreviewBody = z.strictObject({
  prefs: placeholderPrefs,
  itemIds: z.array(z.string().min(1).max(200)).min(1).max(PLACEHOLDER_PREVIEW_MAX),
});

// ---------------------------------------------------------------------------------------
// Pages and spreads

export const perPage = (layout: Pick<BinderLayout, "pageRows" | "pageCols">) => layout.pageRows * layout.pageCols;
export const pageOf = (positionIndex: number, pocketsPerPage: number) => Math.floor(positionIndex / pocketsPerPage);

/** A spread: the page indices (0-based) shown left and right; null is an empty half. */
export type Spread = [number | null, number | null];

/**
 * The spreads of a binder of `pageCount` pages. With one page per spread (not side by side,
 * or a narrow window) every page stands alone.
 */
export function spreads(
  pageCount: number,
  layout: Pick<BinderLayout, "sideBySide" | "singleFirstPage" | "singleLastPage">,
  narrow = false,
): Spread[] {
  if (!layout.sideBySide || narrow) return Array.from({ length: pageCount }, (_, p) => [p, null]);
  const sequence: Array<number | null> = [];
  if (layout.singleFirstPage) sequence.push(null);
  for (let p = 0; p < pageCount; p++) {
    const last = p === pageCount - 1;
    if (last && layout.singleLastPage && sequence.length % 2 === 1 && sequence[sequence.length - 1] !== null)
      sequence.push(null);
    sequence.push(p);
  }
  if (sequence.length % 2 === 1) sequence.push(null);
  const out: Spread[] = [];
  for (let i = 0; i < sequence.length; i += 2) out.push([sequence[i], sequence[i + 1]]);
  return out;
}

/** The index of the spread that shows `page`: the first holding a page at or after it, else the last. */
export function spreadOfPage(list: readonly Spread[], page: number): number {
  const found = list.findIndex(([l, r]) => (l !== null && l >= page) || (r !== null && r >= page));
  return found === -1 ? Math.max(0, list.length - 1) : found;
}

/**
 * The number of pages shown. A fixed page count is shown as it is; otherwise the used pages
 * and one empty page, and one more where that completes the last spread.
 */
export function shownPageCount(
  usedPages: number,
  layout: Pick<BinderLayout, "pageCount" | "sideBySide" | "singleFirstPage" | "singleLastPage">,
  narrow = false,
): number {
  if (layout.pageCount !== null) return layout.pageCount;
  const n = usedPages + 1;
  if (!layout.sideBySide || narrow) return n;
  const even = (layout.singleFirstPage ? n : n - 1) % 2 === 0;
  return even === layout.singleLastPage ? n : n + 1;
}

/** The pockets a fixed binder holds, or null when pages are added as needed. */
export function binderCapacity(layout: Pick<BinderLayout, "pageCount" | "pageRows" | "pageCols">): number {
  return (layout.pageCount ?? BINDER_PAGES.max) * perPage(layout);
}

/** A copy's price at a binder's percentage of its market price; sale prices round up to a multiple of 5. */
export function binderPrice(market: number, percentOfMarket: number, mode: "trade" | "sale"): number {
  const value = (market * percentOfMarket) / 100;
  if (mode === "trade") return Math.round(value * 100) / 100;
  return Math.ceil(Math.round(value * 100) / 500) * 5;
}
