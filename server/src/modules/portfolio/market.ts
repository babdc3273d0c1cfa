import type { Rates } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { loadProfile } from "../me/service";
import { latestRates } from "../meta/service";
import { priceInput, priceModel, type PriceModel, rateOn } from "../../seed/prices";
import { type PriceOn, type RatesOn, type SeriesOn, seriesFrom } from "./ledger";

// Prices and exchange rates by day, the way the catalogue's own price history reads them:
// the recorded feed where it reaches, and before it the price model the feed records, so a
// two-year history has a price for every week of it.

// Long id lists are read in slices so that no database meets its parameter limit.
const ID_CHUNK = 500;
/** A recorded point this many days before the first day asked for still stands for it. */
const SLACK_DAYS = 14;
const DAY_MS = 86_400_000;
/** Price models are built once per item and kept for later histories, up to this many. */
const MODELS_KEPT = 20_000;
const models = new Map<string, PriceModel>();

const dayBefore = (day: string, days: number) =>
  new Date(Date.parse(`${day}T00:00:00Z`) - days * DAY_MS).toISOString().slice(0, 10);

/** The index of the last entry whose date is on or before the day, or -1. */
function lastOnOrBefore<T extends { date: string }>(rows: T[], day: string): number {
  let lo = 0;
  let hi = rows.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (rows[mid]!.date <= day) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}

/** Dollar rates of the given currencies on any day from `from` on. */
export async function ratesByDay(db: DB, currencies: string[], from: string): Promise<RatesOn> {
  const wanted = [...new Set(currencies.filter((c) => c !== "USD"))];
  const stored = new Map<string, Array<{ date: string; rate: number }>>();
  if (wanted.length) {
    const rows = await db
      .selectFrom("fx_rates")
      .select(["date", "currency", "per_usd"])
      .where("currency", "in", wanted)
      .where("date", ">=", dayBefore(from, SLACK_DAYS))
      .orderBy("date")
      .execute();
    for (const r of rows) {
      const list = stored.get(r.currency) ?? [];
      list.push({ date: r.date, rate: r.per_usd });
      stored.set(r.currency, list);
    }
  }
  const memo = new Map<string, Rates>();
  return (day) => {
    const known = memo.get(day);
    if (known) return known;
    const rates: Rates = { USD: 1 };
    for (const currency of wanted) {
      const list = stored.get(currency) ?? [];
      const i = lastOnOrBefore(list, day);
      rates[currency] = i >= 0 ? list[i]!.rate : rateOn(currency, day);
    }
    memo.set(day, rates);
    return rates;
  };
}

/** Headline prices of the given items on any day from `from` on; `eurRateOn` prices the model's euros. */
export async function pricesByDay(
  db: DB,
  itemIds: string[],
  from: string,
  eurRateOn: (day: string) => number,
): Promise<PriceOn> {
  const ids = [...new Set(itemIds)];
  const stored = new Map<string, Array<{ date: string; usd: number | null; eur: number | null }>>();
  const items = new Map<string, Parameters<typeof priceInput>[0]>();
  for (let i = 0; i < ids.length; i += ID_CHUNK) {
    const chunk = ids.slice(i, i + ID_CHUNK);
    const rows = await db
      .selectFrom("price_points")
      .select(["item_id", "date", "usd", "eur"])
      .where("item_id", "in", chunk)
      .where("date", ">=", dayBefore(from, SLACK_DAYS))
      .orderBy("item_id")
      .orderBy("date")
      .execute();
    for (const r of rows) {
      const list = stored.get(r.item_id) ?? [];
      list.push(r);
      stored.set(r.item_id, list);
    }
    const described = await db
      .selectFrom("items")
      .select(["id", "kind", "rarity", "product_type", "release_date", "language", "variants", "dex_ids"])
      .where("id", "in", chunk)
      .execute();
    for (const item of described) items.set(item.id, item);
  }
  return (itemId, day) => {
    const list = stored.get(itemId);
    if (list?.length && list[0]!.date <= day) {
      const point = list[lastOnOrBefore(list, day)]!;
      return { usd: point.usd, eur: point.eur };
    }
    // Before the recorded feed reaches back, the model the feed follows gives the price.
    const item = items.get(itemId);
    if (!item) return null;
    let model = models.get(itemId);
    if (!model) {
      if (models.size >= MODELS_KEPT) models.clear();
      model = priceModel(priceInput(item));
      models.set(itemId, model);
    }
    const usd = model.usdOn(day);
    return usd === null ? null : { usd, eur: model.eurOn(day, eurRateOn(day)) };
  };
}

/**
 * The currency a user's figures are given in, with today's dollar rates: the profile's own
 * currency, or dollars when there is no rate for it, as prices are shown everywhere else.
 */
export async function userCurrency(db: DB, userId: string) {
  const [profile, latest] = await Promise.all([loadProfile(db, userId), latestRates(db)]);
  const currency = profile.currency === "USD" || latest.perUsd[profile.currency] > 0 ? profile.currency : "USD";
  return { currency, perUsd: latest.perUsd, ratesDate: latest.date };
}

// A past day's price and rate never change, so neither does what an item was worth in a
// currency that day; a two-year history of a large collection reads thousands of item
// series, which are kept between requests up to this many.
const SERIES_KEPT = 50_000;
const pastSeries = new Map<string, Array<number | null>>();

/** Items' headline amounts over the days, the part before today remembered. */
export function rememberedSeries(priceOn: PriceOn, ratesOn: RatesOn, currency: string, today: string): SeriesOn {
  const compute = seriesFrom(priceOn, ratesOn, currency);
  return (itemId, days) => {
    const pastCount = days.findIndex((d) => d >= today);
    const past = pastCount === -1 ? days : days.slice(0, pastCount);
    const rest = pastCount === -1 ? [] : days.slice(pastCount);
    const key = `${currency}|${itemId}|${past[0]}|${past[past.length - 1]}|${past.length}`;
    let remembered = pastSeries.get(key);
    if (!remembered) {
      remembered = compute(itemId, past);
      if (pastSeries.size >= SERIES_KEPT) pastSeries.clear();
      pastSeries.set(key, remembered);
    }
    return rest.length ? [...remembered, ...compute(itemId, rest)] : remembered;
  };
}
