import crypto from "node:crypto";

// Deterministic demonstration prices. The reference server has no market feed, so every
// price is computed from the item's id, rarity and the day: the same seed always shows the
// same numbers, and a day's price moves smoothly from the previous one.

function unit(text: string): number {
  return crypto.createHash("sha1").update(text).digest().readUInt32BE(0) / 0x1_0000_0000;
}

const RARITY_RANGES: Array<[RegExp, number, number]> = [
  [/^(common|one diamond|none)$/i, 0.05, 0.4],
  [/^(uncommon|two diamond)$/i, 0.1, 0.8],
  [/^(rare|three diamond)$/i, 0.3, 3],
  [/holo|four diamond|prime|legend|radiant|amazing/i, 1.5, 25],
  [/double rare|one star|one shiny/i, 1, 12],
  [/ultra|full art|two star|two shiny|ace spec/i, 4, 60],
  [/illustration|secret|hyper|three star|crown|black white|shiny|gold|special/i, 8, 180],
  [/promo/i, 0.5, 15],
];

const SEALED_RANGES: Record<string, [number, number]> = {
  booster_box: [90, 260],
  booster_pack: [3.5, 9],
  etb: [40, 90],
  bundle: [22, 45],
  tin: [18, 35],
  blister: [8, 16],
  collection_box: [25, 70],
  deck: [12, 25],
  other: [10, 40],
};

export interface PriceInput {
  id: string;
  kind: "card" | "sealed";
  rarity: string | null;
  productType: string | null;
  releaseDate: string | null;
  language: string;
  /** Printed only as a holofoil: such a "Rare" is the set's holo rare. */
  holoOnly?: boolean;
}

/** The item's base price in US dollars, before day-to-day movement. */
export function basePrice(item: PriceInput): number {
  const u = unit(item.id);
  let low = 0.1;
  let high = 2;
  if (item.kind === "sealed") {
    [low, high] = SEALED_RANGES[item.productType ?? "other"] ?? SEALED_RANGES.other;
  } else {
    const rarity = item.holoOnly && /^rare$/i.test(item.rarity ?? "") ? "Holo Rare" : (item.rarity ?? "");
    const range = RARITY_RANGES.find(([re]) => re.test(rarity));
    if (range) [, low, high] = range;
  }
  // Skewed towards the low end, as real card prices are.
  let price = low + (high - low) * u * u;
  const year = item.releaseDate ? Number(item.releaseDate.slice(0, 4)) : 2020;
  if (year < 2004) price *= item.kind === "sealed" ? 25 : 3;
  else if (year < 2012) price *= item.kind === "sealed" ? 6 : 1.6;
  if (item.language === "ja") price *= 0.8;
  return price;
}

const DAY_MS = 86_400_000;

export interface PriceModel {
  /** The demonstration price on a given day (YYYY-MM-DD), in US dollars, rounded to cents. */
  usdOn(day: string): number;
  /** The European-market price in euros; only English cards and products are sold there. */
  eurOn(day: string, eurPerUsd: number): number | null;
}

/** Computes an item's price parameters once, so that a long history costs no extra hashing. */
export function priceModel(item: PriceInput): PriceModel {
  const base = basePrice(item);
  const phase = unit(`${item.id}:phase`) * 2 * Math.PI;
  const period = 40 + unit(`${item.id}:period`) * 80;
  const drift = (unit(`${item.id}:drift`) - 0.4) * 0.0015;
  const spread = 0.85 + unit(`${item.id}:eu`) * 0.25;
  const usdOn = (day: string) => {
    const t = Date.parse(`${day}T00:00:00Z`) / DAY_MS;
    const factor = 1 + 0.12 * Math.sin((2 * Math.PI * t) / period + phase) + drift * (t - 20_000);
    return Math.max(0.02, Math.round(base * Math.max(0.3, factor) * 100) / 100);
  };
  return {
    usdOn,
    eurOn: (day, eurPerUsd) =>
      item.language === "en" ? Math.max(0.02, Math.round(usdOn(day) * eurPerUsd * spread * 100) / 100) : null,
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
