import type { ItemTable } from "../db/schema";

// Deterministic demonstration prices. The reference server has no market feed, so every
// price comes from a model of what collectors pay: the card's rarity, its set's age and era,
// the demand for its species and for a few famous printings, and a weekly random walk seeded
// by the item's id. The same seed always shows the same numbers, and history reaches back
// years with the drift, swings and occasional spikes of a real market.

/** A 32-bit hash of the text (FNV-1a with a final mix): cheap enough for every item every day. */
function hash32(text: string): number {
  let h = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
  h ^= h >>> 16;
  h = Math.imul(h, 0x85ebca6b);
  h ^= h >>> 13;
  h = Math.imul(h, 0xc2b2ae35);
  return (h ^ (h >>> 16)) >>> 0;
}

function unit(text: string): number {
  return hash32(text) / 0x1_0000_0000;
}

/** A small, fast generator for the walk: one per item, seeded from its id. */
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 0x1_0000_0000;
  };
}

// Typical raw near-mint price of a freshly released card of each rarity, in US dollars.
const RARITY_PRICES: Array<[RegExp, number]> = [
  [/^common$/i, 0.12],
  [/^uncommon$/i, 0.22],
  [/^rare$/i, 0.6],
  [/^(holo rare|rare holo)$/i, 2.5],
  [/lv\.x|prime|legend/i, 9],
  [/^holo rare (v|vmax|vstar)$/i, 3.5],
  [/^double rare$/i, 1.5],
  [/^triple rare$/i, 5],
  [/^ultra rare$/i, 8],
  [/^special illustration rare$/i, 38],
  [/^illustration rare$/i, 6],
  [/^(secret rare|hyper rare)$/i, 18],
  [/^mega hyper rare$/i, 45],
  [/^black white rare$/i, 30],
  [/^shiny ultra rare$/i, 12],
  [/^shiny rare/i, 4],
  [/^character super rare$/i, 14],
  [/^character rare$/i, 5],
  [/^classic collection$/i, 9],
  [/^crown$/i, 16],
  [/^(radiant|amazing) rare$/i, 4],
  [/^ace spec/i, 2.5],
  [/^full art trainer$/i, 10],
  [/^promo$/i, 2],
];
const UNKNOWN_RARITY_PRICE = 0.35;

// Demand for a species against an ordinary one: the Pokémon collectors chase in every set.
const SPECIES_DEMAND: Record<number, number> = {
  6: 7, // Charizard
  25: 3.5, // Pikachu
  197: 3.5, // Umbreon
  150: 2.6, // Mewtwo
  151: 2.6, // Mew
  249: 2.6, // Lugia
  9: 2.3, // Blastoise
  94: 2.2, // Gengar
  384: 2.2, // Rayquaza
  3: 2, // Venusaur
  133: 2, // Eevee
  196: 2, // Espeon
  700: 1.9, // Sylveon
  149: 1.8, // Dragonite
  130: 1.8, // Gyarados
  250: 1.8, // Ho-Oh
  471: 1.7, // Glaceon
  470: 1.6, // Leafeon
  134: 1.5, // Vaporeon
  135: 1.5, // Jolteon
  136: 1.5, // Flareon
  448: 1.5, // Lucario
  658: 1.5, // Greninja
  487: 1.5, // Giratina
  493: 1.5, // Arceus
  445: 1.5, // Garchomp
  143: 1.4, // Snorlax
  4: 1.4, // Charmander
  5: 1.3, // Charmeleon
  1: 1.3, // Bulbasaur
  7: 1.3, // Squirtle
  26: 1.3, // Raichu
  144: 1.2, // Articuno
  145: 1.2, // Zapdos
  146: 1.2, // Moltres
  248: 1.4, // Tyranitar
  257: 1.3, // Blaziken
  282: 1.3, // Gardevoir
  778: 1.4, // Mimikyu
};

// Printings famous in their own right, above what their species and rarity explain.
const CARD_DEMAND: Record<string, number> = {
  "base1-4": 3, // Base Set Charizard
  "base1-2": 1.5,
  "base1-15": 1.4,
  "base1-10": 1.3,
  "neo4-107": 4, // Shining Charizard
  "neo1-9": 2, // Neo Genesis Lugia
  "pop5-17": 3, // Umbreon Gold Star
  "swsh7-215": 6, // Umbreon VMAX alternate art
  "swsh7-214": 1.5,
  "svp-085": 3, // Pikachu with Grey Felt Hat
  "swsh11-186": 3, // Giratina V alternate art
};

// Era of printing: the older the print run, the fewer copies survived in good shape.
function eraFactor(year: number): number {
  if (year < 2003) return 4; // the first publisher's sets
  if (year < 2007) return 2.5;
  if (year < 2011) return 1.6;
  if (year < 2017) return 1.1;
  return 1;
}

const SEALED_PRICES: Record<string, number> = {
  booster_box: 140,
  booster_pack: 4.5,
  etb: 55,
  bundle: 30,
  tin: 24,
  blister: 11,
  collection_box: 40,
  deck: 16,
  other: 20,
};
/** Sealed product grows scarcer every year it is out of print. */
const SEALED_GROWTH_PER_YEAR = 0.16;

/** The year prices are modelled around; the walk's long-term trend passes the base price here. */
const REFERENCE_DAY = "2026-12-01";
const REFERENCE_YEAR = 2026;

export interface PriceInput {
  id: string;
  kind: "card" | "sealed";
  rarity: string | null;
  productType: string | null;
  releaseDate: string | null;
  language: string;
  /** Printed only as a holofoil: such a "Rare" is the set's holo rare. */
  holoOnly?: boolean;
  /** National Pokédex numbers of the card's Pokémon. */
  dexIds?: number[];
}

export function priceInput(
  item: Pick<
    ItemTable,
    "id" | "kind" | "rarity" | "product_type" | "release_date" | "language" | "variants" | "dex_ids"
  >,
): PriceInput {
  return {
    id: item.id,
    kind: item.kind as "card" | "sealed",
    rarity: item.rarity,
    productType: item.product_type,
    releaseDate: item.release_date,
    language: item.language,
    holoOnly: (JSON.parse(item.variants) as string[]).every((v) => v.startsWith("holo")),
    dexIds: JSON.parse(item.dex_ids) as number[],
  };
}

/** The item's headline price in US dollars around the reference day, before the walk. */
export function basePrice(item: PriceInput): number {
  const year = item.releaseDate ? Number(item.releaseDate.slice(0, 4)) : REFERENCE_YEAR;
  const age = Math.max(0, REFERENCE_YEAR - year);
  // Two items of the same kind still differ: a spread of up to half or double, seeded by id.
  const spread = 2 ** ((unit(item.id) + unit(`${item.id}:b`) - 1) * 1.4);
  if (item.kind === "sealed") {
    const base = SEALED_PRICES[item.productType ?? "other"] ?? SEALED_PRICES.other;
    const price = base * (1 + SEALED_GROWTH_PER_YEAR) ** Math.min(age, 30) * spread;
    return item.language === "ja" ? price * 0.7 : price;
  }
  const rarity = item.holoOnly && /^rare$/i.test(item.rarity ?? "") ? "Holo Rare" : (item.rarity ?? "");
  let price = RARITY_PRICES.find(([re]) => re.test(rarity))?.[1] ?? UNKNOWN_RARITY_PRICE;
  price *= eraFactor(year) * (1 + 0.05 * age);
  // Demand matters most where supply is thin: a common Charizard is still a common.
  const demand = Math.max(1, ...(item.dexIds ?? []).map((d) => SPECIES_DEMAND[d] ?? 1));
  const scarce = price >= 1.5;
  price *= scarce ? demand : Math.sqrt(demand);
  price *= CARD_DEMAND[item.id] ?? 1;
  if (item.language === "ja") price *= 0.8;
  return Math.max(0.05, price * spread);
}

const DAY_MS = 86_400_000;
const WEEK_DAYS = 7;
/** History starts at the release, and at most this many years before the reference day. */
const HISTORY_YEARS = 8;
// The walk: a weekly mean-reverting swing around the trend, plus spikes that fade.
const REVERSION = 0.08;
const WEEKLY_SWING = 0.05;
const SPIKE_CHANCE = 0.012;
const SPIKE_FADE = 0.75;
/** New releases open dear and settle over a few months. */
const RELEASE_PREMIUM = 0.45;
const UNIFORM_TO_UNIT_SPREAD = 2 * Math.sqrt(3);
const RELEASE_SETTLE_WEEKS = 16;

const weekOf = (day: string) => Math.floor(Date.parse(`${day.slice(0, 10)}T00:00:00Z`) / DAY_MS / WEEK_DAYS);

export interface PriceModel {
  /** The demonstration price on a given day (YYYY-MM-DD), in US dollars, rounded to cents; null before release. */
  usdOn(day: string): number | null;
  /** The European-market price in euros; only English cards and products are sold there. */
  eurOn(day: string, eurPerUsd: number): number | null;
  /** The first day the item has a price. */
  readonly firstDay: string;
}

/** Computes an item's price parameters once; the walk is extended week by week as asked. */
export function priceModel(item: PriceInput): PriceModel {
  const base = Math.log(basePrice(item));
  const vintage = !!item.releaseDate && item.releaseDate < "2004";
  const drift =
    item.kind === "sealed" ? 0.1 : vintage ? 0.07 + unit(`${item.id}:d`) * 0.05 : (unit(`${item.id}:d`) - 0.45) * 0.08;
  const referenceWeek = weekOf(REFERENCE_DAY);
  const releaseWeek = item.releaseDate ? weekOf(item.releaseDate) : referenceWeek - 52 * HISTORY_YEARS;
  const startWeek = Math.max(releaseWeek, referenceWeek - 52 * HISTORY_YEARS);
  const random = generator(hash32(`${item.id}:walk`));
  let walk = new Float64Array(0);
  let filled = 0;
  let swing = 0;
  let spike = 0;
  const logAt = (week: number): number => {
    const k = week - startWeek;
    if (k >= walk.length) {
      const grown = new Float64Array(Math.max(k + 2, walk.length * 2));
      grown.set(walk.subarray(0, filled));
      walk = grown;
    }
    // Locals in the loop: the walk of a ten-year-old card is hundreds of steps.
    let sw = swing;
    let sp = spike;
    const card = item.kind === "card";
    for (; filled <= k; filled++) {
      // A uniform step of the same spread serves as well as a normal one, at a fraction of the cost.
      sw = sw * (1 - REVERSION) + WEEKLY_SWING * (random() - 0.5) * UNIFORM_TO_UNIT_SPREAD;
      sp = sp * SPIKE_FADE + (random() < SPIKE_CHANCE ? 0.25 + random() * 0.6 : 0);
      const w = startWeek + filled;
      const sinceRelease = w - releaseWeek;
      const premium =
        card && sinceRelease < 12 * RELEASE_SETTLE_WEEKS
          ? RELEASE_PREMIUM * Math.exp(-sinceRelease / RELEASE_SETTLE_WEEKS)
          : 0;
      walk[filled] = base + (drift * (w - referenceWeek)) / 52 + sw + sp + premium;
    }
    swing = sw;
    spike = sp;
    return walk[k];
  };
  const usdOn = (day: string) => {
    const t = Date.parse(`${day}T00:00:00Z`) / DAY_MS / WEEK_DAYS;
    const week = Math.floor(t);
    if (week < startWeek) return null;
    // Days between two weekly points lie on the line between them.
    const f = t - week;
    const log = logAt(week) * (1 - f) + logAt(week + 1) * f;
    return Math.max(0.02, Math.round(Math.exp(log) * 100) / 100);
  };
  const spread = 0.85 + unit(`${item.id}:eu`) * 0.25;
  return {
    usdOn,
    eurOn: (day, eurPerUsd) => {
      const usd = usdOn(day);
      return item.language === "en" && usd !== null
        ? Math.max(0.02, Math.round(usd * eurPerUsd * spread * 100) / 100)
        : null;
    },
    firstDay: dayString(new Date(startWeek * WEEK_DAYS * DAY_MS)),
  };
}

// Units per US dollar around which the demonstration rates move.
export const BASE_RATES: Record<string, number> = {
  PHP: 58.2,
  EUR: 0.92,
  SGD: 1.34,
  JPY: 151.5,
  AUD: 1.52,
  GBP: 0.79,
  CAD: 1.37,
  HKD: 7.81,
  MYR: 4.68,
  CHF: 0.88,
  PLN: 3.98,
  SEK: 10.5,
  NOK: 10.7,
  DKK: 6.87,
  CZK: 23.1,
  HUF: 362,
};

export function rateOn(currency: string, day: string): number {
  const base = BASE_RATES[currency];
  const t = Date.parse(`${day}T00:00:00Z`) / DAY_MS;
  const wobble = 1 + 0.015 * Math.sin(t / (9 + unit(currency) * 7) + unit(`${currency}:p`) * 6);
  return Number((base * wobble).toPrecision(6));
}

export function dayString(date: Date): string {
  return date.toISOString().slice(0, 10);
}

export function daysBack(today: string, count: number, stepDays: number): string[] {
  const end = Date.parse(`${today}T00:00:00Z`);
  const days: string[] = [];
  for (let i = count - 1; i >= 0; i--) days.push(dayString(new Date(end - i * stepDays * DAY_MS)));
  return days;
}

/** Days from `from` (inclusive) to `until` (exclusive), `stepDays` apart. */
export function daysBetween(from: string, until: string, stepDays: number): string[] {
  const end = Date.parse(`${until}T00:00:00Z`);
  const days: string[] = [];
  for (let t = Date.parse(`${from}T00:00:00Z`); t < end; t += stepDays * DAY_MS) days.push(dayString(new Date(t)));
  return days;
}
