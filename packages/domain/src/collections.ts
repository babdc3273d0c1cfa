import { z } from "zod";
import { BINDER_BREAKS, BINDER_RULE_LANGS, BINDER_SYNCS, createBinderBody } from "./binders";
import { catalogFilter } from "./inputs";
import { CARD_CONDITIONS, type CardCondition } from "./vocab";

// Collections: lists of wanted cards that fill themselves from catalogue rules and hand-picked
// cards, their counting options, merging and splitting into rule binders; set goals and the
// upgrade suggestions that move better copies into them.

export const COLLECTION_STATUSES = ["active", "upcoming", "paused"] as const;
export type CollectionStatus = (typeof COLLECTION_STATUSES)[number];
/** `base`: one copy of each card; `master`: one of each printing type; `complete`: every printing. */
export const COMPLETION_LEVELS = ["base", "master", "complete"] as const;
export type CompletionLevel = (typeof COMPLETION_LEVELS)[number];
export const COLLECTION_LANG_FILTERS = ["both", "en", "ja"] as const;

export const COLLECTION_LIMITS = {
  perUser: 100,
  nameMax: 60,
  descriptionMax: 500,
  rules: 12,
  handPicked: 2000,
  mergeSources: 20,
  splitBinders: 24,
  picks: 500,
} as const;

export const COLLECTION_SORTS = ["set", "name", "dex", "price-desc", "price-asc", "release", "added"] as const;
export type CollectionSort = (typeof COLLECTION_SORTS)[number];
export const COLLECTION_TABS = ["all", "owned", "missing", "unassigned", "overlaps", "copies"] as const;
export const COLLECTION_VIEWS = ["stacked", "grid", "list"] as const;

const isoDay = z.string().regex(/^\d{4}-\d{2}-\d{2}$/, "expected YYYY-MM-DD");
const itemId = z.string().min(1).max(200);
const collectionName = z.string().trim().min(1).max(COLLECTION_LIMITS.nameMax);

export const countingOptions = z.strictObject({
  completionLevel: z.enum(COMPLETION_LEVELS),
  langFilter: z.enum(COLLECTION_LANG_FILTERS),
  includeJumbo: z.boolean(),
  includeErrorPrints: z.boolean(),
});
export type CountingOptions = z.infer<typeof countingOptions>;
export const DEFAULT_COUNTING: CountingOptions = {
  completionLevel: "base",
  langFilter: "both",
  includeJumbo: false,
  includeErrorPrints: false,
};

const collectionRules = z.array(catalogFilter).max(COLLECTION_LIMITS.rules);
const handPicked = z.array(itemId).max(COLLECTION_LIMITS.handPicked);

export const collectionInput = z.strictObject({
  name: collectionName,
  description: z.string().trim().max(COLLECTION_LIMITS.descriptionMax).optional(),
  pinned: z.boolean().default(false),
  status: z.enum(COLLECTION_STATUSES).default("active"),
  upcomingStart: isoDay.nullable().optional(),
  rules: collectionRules.default([]),
  includes: handPicked.default([]),
  ...countingOptions.partial().shape,
});
export type CollectionInput = z.input<typeof collectionInput>;

export const collectionPatch = z.strictObject({
  name: collectionName.optional(),
  description: z.string().trim().max(COLLECTION_LIMITS.descriptionMax).nullable().optional(),
  pinned: z.boolean().optional(),
  status: z.enum(COLLECTION_STATUSES).optional(),
  upcomingStart: isoDay.nullable().optional(),
  rules: collectionRules.optional(),
  includes: handPicked.optional(),
  excludes: handPicked.optional(),
  ...countingOptions.partial().shape,
});
export type CollectionPatch = z.input<typeof collectionPatch>;

export const collectionPreviewBody = z.strictObject({
  rules: collectionRules,
  includes: handPicked.default([]),
  excludes: handPicked.default([]),
  ...countingOptions.partial().shape,
});

export const collectionIncludeBody = z.strictObject({ itemId });
export const collectionPicksBody = z.strictObject({
  copyIds: z.array(z.string().min(1).max(64)).min(1).max(COLLECTION_LIMITS.picks),
});
export const releaseHintQuery = z.object({
  setIds: z.union([z.string().max(64), z.array(z.string().max(64)).max(50)]),
});

export const collectionMergeBody = z.strictObject({
  sourceIds: z
    .array(z.string().min(1).max(64))
    .min(1)
    .max(COLLECTION_LIMITS.mergeSources)
    .refine((ids) => new Set(ids).size === ids.length, "each collection at most once"),
  name: collectionName.optional(),
  ...countingOptions.partial().shape,
  dryRun: z.boolean().default(false),
});
export type CollectionMergeBody = z.input<typeof collectionMergeBody>;

const splitRule = z.strictObject({ rule: catalogFilter, ruleLang: z.enum(BINDER_RULE_LANGS) });
export const splitPreviewBody = z.strictObject({
  binders: z.array(splitRule).min(1).max(COLLECTION_LIMITS.splitBinders),
});
export type SplitPreviewBody = z.input<typeof splitPreviewBody>;

const splitBinder = createBinderBody
  .pick({
    name: true,
    pageRows: true,
    pageCols: true,
    pageCount: true,
    sideBySide: true,
    singleFirstPage: true,
    singleLastPage: true,
    visibility: true,
    ruleSortKeys: true,
    ruleSections: true,
    ruleBreak: true,
    ruleSync: true,
    autoAssign: true,
  })
  .extend({ rule: catalogFilter, ruleLang: z.enum(BINDER_RULE_LANGS) });
export const splitBody = z.strictObject({
  binders: z.array(splitBinder).min(1).max(COLLECTION_LIMITS.splitBinders),
  ruleSort: z.enum(["release"]).default("release"),
  ruleBreak: z.enum(BINDER_BREAKS).optional(),
  ruleSync: z.enum(BINDER_SYNCS).optional(),
  autoAssign: z.boolean().optional(),
});
export type SplitBody = z.input<typeof splitBody>;

// ---------------------------------------------------------------------------------------
// Sets, completion and upgrades

export const setGoalBody = z.strictObject({ level: z.enum(COMPLETION_LEVELS).nullable() });
export const missingWishlistBody = z.strictObject({
  /** Adds to this wishlist; without it a new wishlist named after the set is made. */
  wishlistId: z.string().min(1).max(64).optional(),
  level: z.enum(COMPLETION_LEVELS).optional(),
});
export const setProgressQuery = z.object({ level: z.enum(COMPLETION_LEVELS).optional() });
export const closestQuery = z.object({ limit: z.coerce.number().int().min(1).max(20).default(5) });
export const dismissFillsBody = z.strictObject({
  slotIds: z.array(z.string().min(1).max(64)).min(1).max(500),
});

/** Quality of a copy for upgrades: any graded copy beats a raw one; then grade, then condition. */
export function copyQuality(copy: { grader: string | null; grade: number | null; condition: string }): number {
  if (copy.grader) return 100 + (copy.grade ?? 0) * 2;
  const rank = CARD_CONDITIONS.indexOf(copy.condition as CardCondition);
  return rank === -1 ? 0 : CARD_CONDITIONS.length - rank;
}

/**
 * The printings a card is collected in at a completion level: `base` wants the card in any
 * printing (one empty entry), `master` one of each printing type (normal, holo, reverse),
 * `complete` every printing the catalogue lists. Jumbo and error printings count only when asked.
 */
export function wantedPrintings(
  variants: readonly string[],
  options: Pick<CountingOptions, "completionLevel" | "includeJumbo" | "includeErrorPrints">,
): string[] {
  if (options.completionLevel === "base") return [""];
  const kept = variants.filter(
    (v) => (options.includeJumbo || !/jumbo/i.test(v)) && (options.includeErrorPrints || !/error/i.test(v)),
  );
  const list = kept.length ? kept : variants.slice(0, 1);
  if (options.completionLevel === "complete") return list;
  return [...new Set(list.map((v) => v.split(":")[0]))];
}

/** Whether a copy's printing serves a wanted printing (see `wantedPrintings`). */
export function printingServes(copyVariant: string, wanted: string): boolean {
  return wanted === "" || copyVariant === wanted || (!wanted.includes(":") && copyVariant.split(":")[0] === wanted);
}
