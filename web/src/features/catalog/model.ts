// The catalogue screens' logic, kept apart from React so it can be tested on its own: variant
// names, prices in the user's currency, the set page's tiles and the price chart's geometry.
import {
  CARD_LANGUAGES,
  copyValueFactor,
  displayPrice,
  PRINTING_STAMPS,
  type DisplayPrice,
  type PriceRecord,
  type Rates,
} from "@quorvel/domain";
import { type LineGeometry, lineGeometry, type PlottedPoint } from "@/lib/chart-geometry";
import type { CatalogItem, CatalogSet, PricePoint, SetDetail } from "./api";

/** "normal:shadowless:first-edition" → ["normal", "shadowless", "first-edition"]. */
export const variantParts = (variant: string): string[] => variant.split(":").filter(Boolean);

/** Whether a variant carries a printing stamp (first edition, shadowless, unlimited). */
export function hasStamp(variant: string, stamp: string): boolean {
  return variantParts(variant).includes(stamp);
}

export const isPrintingStamp = (value: string | undefined): value is (typeof PRINTING_STAMPS)[number] =>
  !!value && (PRINTING_STAMPS as readonly string[]).includes(value);

// ---------------------------------------------------------------------------------------
// Prices

export function itemPrice(price: PriceRecord | null | undefined, currency: string, rates: Rates): DisplayPrice | null {
  return displayPrice(price ?? null, currency, rates);
}

/** Grades the item page prices, best known first; "raw" is an ungraded near-mint copy. */
export const GRADE_CHOICES = [
  "raw",
  "PSA:10",
  "PSA:9",
  "PSA:8",
  "PSA:7",
  "BGS:10",
  "BGS:9.5",
  "BGS:9",
  "CGC:10",
  "CGC:9.5",
  "CGC:9",
] as const;
export type GradeChoice = (typeof GRADE_CHOICES)[number];

/**
 * How much one printing in one grade is worth against the item's headline price: the
 * printing's own price (from the answer) over the headline, times the grade's premium.
 */
export function printingScale(
  item: Pick<CatalogItem, "price" | "variantPrices" | "releaseDate">,
  variant: string | null,
  grade: GradeChoice,
): number {
  const headline = item.price?.usd ?? null;
  const own = item.variantPrices?.find((v) => v.variant === variant)?.usd ?? null;
  const printing = headline && own ? own / headline : 1;
  if (grade === "raw") return printing;
  const [grader, value] = grade.split(":");
  return printing * copyValueFactor({ grader, grade: Number(value) }, item.releaseDate);
}

/** The item's price record scaled to one printing and grade, for the display-price rule. */
export function scaledPrice(price: PriceRecord | null | undefined, scale: number): PriceRecord | null {
  if (!price) return null;
  const cents = (n: number | null | undefined) => (n == null ? null : Math.round(n * scale * 100) / 100);
  return {
    ...price,
    usd: cents(price.usd),
    cardmarket: price.cardmarket ? { ...price.cardmarket, eur: cents(price.cardmarket.eur) } : price.cardmarket,
  };
}

/** One history point read as a price record, so the chart follows the same display rule as the page. */
export function pointPrice(point: PricePoint, currency: string, rates: Rates): number | null {
  const record: PriceRecord = {
    usd: point.usd,
    source: "tcgplayer",
    basis: "market",
    flags: { estimatedFromCardmarket: false, allLanguages: false },
    cardmarket: point.eur === null ? null : { eur: point.eur, allLanguages: false },
  };
  return displayPrice(record, currency, rates)?.amount ?? null;
}

export type ChartPoint = PlottedPoint;
export type Chart = LineGeometry & { currency: string };

/**
 * Places the history in a box of `width` × `height` (with `pad` around it). Points without a
 * price in the shown currency are left out rather than drawn as zero. A flat history is drawn
 * in the middle of the box instead of dividing by a zero range.
 */
export function chartGeometry(
  history: PricePoint[],
  currency: string,
  rates: Rates,
  width: number,
  height: number,
  pad = 8,
): Chart | null {
  const priced = history
    .map((p) => ({ date: p.date, amount: pointPrice(p, currency, rates) }))
    .filter((p): p is { date: string; amount: number } => p.amount !== null);
  if (!priced.length) return null;
  const shown =
    displayPrice(
      { usd: 1, source: "tcgplayer", basis: "market", flags: { estimatedFromCardmarket: false, allLanguages: false } },
      currency,
      rates,
    )?.currency ?? "USD";
  const geometry = lineGeometry(priced, width, height, pad)!;
  return { ...geometry, currency: shown };
}

// ---------------------------------------------------------------------------------------
// The set page

export type SetTab = "cards" | "sealed" | "missing";
export type SetView = "stacked" | "variants";
export type SetSort = "number" | "name" | "price" | "rarity";
export type Collect = "cards" | "variants";
export type SetTile = { item: CatalogItem; variant: string | null; owned: boolean };

export const SET_SORTS: readonly SetSort[] = ["number", "name", "price", "rarity"];
export const setSort = (value: string | undefined): SetSort =>
  (SET_SORTS as readonly string[]).includes(value ?? "") ? (value as SetSort) : "number";
export const collectMode = (value: string | undefined): Collect => (value === "variants" ? "variants" : "cards");

/** Catalogue numbers sort as people read them: "2" before "10", "TG05" after "TG4". */
const byNumber = (a: CatalogItem, b: CatalogItem) =>
  (a.number ?? "").localeCompare(b.number ?? "", undefined, { numeric: true }) || a.id.localeCompare(b.id);
const RARITY_ORDER = [
  "Common",
  "Uncommon",
  "Rare",
  "Rare Holo",
  "Double Rare",
  "Ultra Rare",
  "Illustration Rare",
  "Special Illustration Rare",
  "Hyper Rare",
];
const rarityRank = (r: string | null) => {
  const i = RARITY_ORDER.indexOf(r ?? "");
  return i < 0 ? RARITY_ORDER.length : i;
};

function sortItems(items: CatalogItem[], sort: SetSort): CatalogItem[] {
  const list = [...items];
  switch (sort) {
    case "name":
      return list.sort((a, b) => a.name.localeCompare(b.name) || byNumber(a, b));
    // Unpriced cards go last: they are not the cheapest.
    case "price":
      return list.sort((a, b) => (b.price?.usd ?? -1) - (a.price?.usd ?? -1) || byNumber(a, b));
    case "rarity":
      return list.sort((a, b) => rarityRank(a.rarity) - rarityRank(b.rarity) || byNumber(a, b));
    default:
      return list.sort(byNumber);
  }
}

/**
 * The tiles of a set page. `stacked` shows a card once; `variants` shows each printing. A
 * printing stamp (`edition`) narrows the variants shown. What counts as owned depends on what
 * the user collects: any copy of a card, or each variant. `missing` needs the user's holdings;
 * without them (null) it has nothing to show, and the page says why.
 */
export function setTiles(
  set: Pick<SetDetail, "cards" | "sealed">,
  owned: Map<string, string[]> | null,
  opts: { tab: SetTab; view: SetView; sort: SetSort; edition?: string; collect: Collect },
): SetTile[] {
  const source = sortItems(opts.tab === "sealed" ? set.sealed : set.cards, opts.sort);
  const stamp = isPrintingStamp(opts.edition) ? opts.edition : undefined;
  const perVariant = opts.view === "variants" || (opts.tab === "missing" && opts.collect === "variants");
  const tiles: SetTile[] = [];
  for (const item of source) {
    const held = owned?.get(item.id) ?? [];
    if (!perVariant) {
      if (stamp && !item.variants.some((v) => hasStamp(v, stamp))) continue;
      const ownsIt = stamp ? held.some((v) => hasStamp(v, stamp)) : held.length > 0;
      tiles.push({ item, variant: null, owned: ownsIt });
      continue;
    }
    for (const variant of item.variants) {
      if (stamp && !hasStamp(variant, stamp)) continue;
      tiles.push({ item, variant, owned: held.includes(variant) });
    }
  }
  if (opts.tab !== "missing") return tiles;
  return owned ? tiles.filter((t) => !t.owned) : [];
}

/** How far the user is with the set's cards: owned / total, counted as `collect` says. */
export function setProgress(
  set: Pick<SetDetail, "cards">,
  owned: Map<string, string[]>,
  collect: Collect,
  edition?: string,
): { owned: number; total: number } {
  const tiles = setTiles({ cards: set.cards, sealed: [] }, owned, {
    tab: "cards",
    view: collect === "variants" ? "variants" : "stacked",
    sort: "number",
    edition,
    collect,
  });
  return { owned: tiles.filter((t) => t.owned).length, total: tiles.length };
}

// ---------------------------------------------------------------------------------------
// The sets list

type SeriesName = { id: string; name: string };
export type SetGroups = Array<{
  code: string;
  series: Array<{ id: string; name: string; sets: CatalogSet[] }>;
}>;

/**
 * Sets by language, the user's catalogue languages first (in their order) and the others in
 * the catalogue's order; within a language by series, newest first as the list comes. A set
 * printed in several languages is listed under the first of them the user reads. `filter`
 * keeps the sets whose name, code or id contains it.
 */
export function groupSets(
  sets: CatalogSet[],
  series: SeriesName[],
  languages: readonly string[],
  filter: string,
): SetGroups {
  const order = [...languages, ...CARD_LANGUAGES.map((l) => l.code).filter((c) => !languages.includes(c))];
  const rank = (code: string) => {
    const i = order.indexOf(code);
    return i < 0 ? order.length : i;
  };
  const wanted = filter.trim().toLowerCase();
  const names = new Map(series.map((s) => [s.id, s.name]));
  const byLanguage = new Map<string, Map<string, { id: string; name: string; sets: CatalogSet[] }>>();
  for (const set of sets) {
    if (wanted && !`${set.name} ${set.abbreviation ?? ""} ${set.id}`.toLowerCase().includes(wanted)) continue;
    const code = [...set.languages].sort((a, b) => rank(a) - rank(b))[0] ?? "";
    const seriesId = set.seriesId ?? "";
    if (!byLanguage.has(code)) byLanguage.set(code, new Map());
    const groups = byLanguage.get(code)!;
    if (!groups.has(seriesId)) groups.set(seriesId, { id: seriesId, name: names.get(seriesId) ?? seriesId, sets: [] });
    groups.get(seriesId)!.sets.push(set);
  }
  return [...byLanguage.entries()]
    .sort(([a], [b]) => (a ? rank(a) : order.length + 1) - (b ? rank(b) : order.length + 1))
    .map(([code, groups]) => ({ code, series: [...groups.values()] }));
}
