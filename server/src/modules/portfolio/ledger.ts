import { displayPrice, minorDigits, type Rates, toMinor } from "@quorvel/domain";
import { priceView } from "../catalog/views";

// The arithmetic of the portfolio, free of the database: what a lot is worth on a day, what
// it cost at the rate of the day it came in, and what a disposal realised. Amounts are whole
// minor units of the portfolio's currency; a unit price is rounded once per copy and then
// multiplied, so that a lot of ten is exactly ten copies of one.

/** Units per US dollar on one day. */
export type RatesOn = (day: string) => Rates;
/** An item's headline prices on one day, or null when it had none yet. */
export type PriceOn = (itemId: string, day: string) => { usd: number | null; eur: number | null } | null;

/** One copy of an item's headline printing on each of the days, in major units of the portfolio's currency. */
export type SeriesOn = (itemId: string, days: string[]) => Array<number | null>;

/** Headline amounts from the day's prices and rates by the display-price rule. */
export function seriesFrom(priceOn: PriceOn, ratesOn: RatesOn, currency: string): SeriesOn {
  return (itemId, days) => days.map((day) => headlineAmount(priceOn(itemId, day), currency, ratesOn(day)));
}

export interface HeldLot {
  itemId: string;
  /** What one copy is worth against a near-mint copy of the headline printing. */
  factor: number;
  quantity: number;
  /** The first day the copies were held. */
  from: string;
  /** The day they left (not held on it), or null while still held. */
  until: string | null;
  /** What one copy cost in the portfolio's currency, or null without a price paid. */
  costEachMinor: number | null;
}

function perUsd(currency: string, rates: Rates): number | null {
  if (currency === "USD") return 1;
  const rate = rates[currency];
  return typeof rate === "number" && Number.isFinite(rate) && rate > 0 ? rate : null;
}

/** Converts minor units between currencies through the dollar rates of one day; null without a rate. */
export function convertMinor(amountMinor: number, from: string, to: string, rates: Rates): number | null {
  if (from === to) return amountMinor;
  const fromRate = perUsd(from, rates);
  const toRate = perUsd(to, rates);
  if (fromRate === null || toRate === null) return null;
  const major = amountMinor / 10 ** minorDigits(from);
  return toMinor((major / fromRate) * toRate, to);
}

/** An amount typed in major units of one currency, converted to minor units of another. */
export function convertAmount(amount: number, from: string, to: string, rates: Rates): number | null {
  return convertMinor(toMinor(amount, from), from, to, rates);
}

/**
 * What one copy of the headline printing is worth by the display-price rule (the European
 * market first for its currencies), in major units; null when the item had no price or the
 * currency no rate that day.
 */
export function headlineAmount(
  price: { usd: number | null; eur: number | null } | null,
  currency: string,
  rates: Rates,
): number | null {
  if (!price) return null;
  const shown = displayPrice(priceView({ ...price, price_updated_at: null }), currency, rates);
  return shown && shown.currency === currency ? shown.amount : null;
}

/** One copy's worth in minor units: the headline amount scaled by the copy's factor. */
export function unitValueMinor(
  price: { usd: number | null; eur: number | null } | null,
  factor: number,
  currency: string,
  rates: Rates,
): number | null {
  const amount = headlineAmount(price, currency, rates);
  return amount === null ? null : toMinor(amount * factor, currency);
}

export /** The earliest of the days (as text they sort as dates), or the fallback. */
function earliestDay(days: string[], fallback: string): string {
  let first = fallback;
  for (const day of days) if (day < first) first = day;
  return first;
}

export const isHeldOn = (lot: Pick<HeldLot, "from" | "until">, day: string) =>
  lot.from <= day && (lot.until === null || day < lot.until);

export interface HistoryPoint {
  date: string;
  valueMinor: number;
  costMinor: number;
  copies: number;
}

/**
 * The value and cost of what was held on each day, at that day's prices and rates. A copy
 * without a price that day adds nothing to the value but still counts as held.
 */
export function valueHistory(lots: HeldLot[], days: string[], seriesOn: SeriesOn, currency: string): HistoryPoint[] {
  // Lots of one item share its prices: the item's series over the days is read once.
  const byItem = new Map<string, HeldLot[]>();
  for (const lot of lots) {
    const list = byItem.get(lot.itemId);
    if (list) list.push(lot);
    else byItem.set(lot.itemId, [lot]);
  }
  const points = days.map((date) => ({ date, valueMinor: 0, costMinor: 0, copies: 0 }));
  for (const [itemId, itemLots] of byItem) {
    let series: Array<number | null> | null = null;
    for (let d = 0; d < days.length; d++) {
      const point = points[d]!;
      for (const lot of itemLots) {
        if (!isHeldOn(lot, point.date)) continue;
        point.copies += lot.quantity;
        if (lot.costEachMinor !== null) point.costMinor += lot.costEachMinor * lot.quantity;
        series ??= seriesOn(itemId, days);
        const amount = series[d];
        if (amount !== null && amount !== undefined)
          point.valueMinor += toMinor(amount * lot.factor, currency) * lot.quantity;
      }
    }
  }
  return points;
}

/** Disposal kinds that bring in nothing when no price was recorded. */
const FREE_DISPOSALS = new Set(["gifted", "lost"]);

export interface DisposalInput {
  kind: string;
  quantity: number;
  /** The price of one copy in `priceCurrency`, major units. */
  price: number | null;
  priceCurrency: string | null;
  costEachMinor: number | null;
}

/** Proceeds, cost and realised gain of one disposal, the proceeds at the rates of its day. */
export function realised(d: DisposalInput, currency: string, ratesOfDay: Rates) {
  let proceedsMinor: number | null = null;
  if (d.price !== null && d.priceCurrency) {
    const each = convertAmount(d.price, d.priceCurrency, currency, ratesOfDay);
    proceedsMinor = each === null ? null : each * d.quantity;
  } else if (FREE_DISPOSALS.has(d.kind)) proceedsMinor = 0;
  const costMinor = d.costEachMinor === null ? null : d.costEachMinor * d.quantity;
  const realisedGainMinor = proceedsMinor !== null && costMinor !== null ? proceedsMinor - costMinor : null;
  return { proceedsMinor, costMinor, realisedGainMinor };
}

/** The gain as a percentage of the cost, to one decimal; null without a cost to measure against. */
export function gainPercent(gainMinor: number | null, costMinor: number | null): number | null {
  if (gainMinor === null || costMinor === null || costMinor <= 0) return null;
  return Math.round((gainMinor / costMinor) * 1000) / 10;
}
