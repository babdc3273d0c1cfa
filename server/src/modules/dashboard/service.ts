import type { DB } from "../../db/database";
import { displayPrice, type Rates } from "@quorvel/domain";
import { priceView } from "../catalog/views";
import { lastPriceRun, latestRates } from "../meta/service";
import { lotFactor, VALUED_LOT_COLUMNS } from "../inventory/value";
import { loadProfile } from "../me/service";
import { badgeView } from "../badges/service";
import type { EventBus } from "../realtime/bus";
import { collectionVersion } from "../inventory/repository";
import { VersionedMemo } from "../../db/versioned-memo";

const DAY_MS = 86_400_000;
// A price point this much older than the day asked for still stands for that day; an item
// whose history has a longer gap there is left out of the change rather than guessed.
const HISTORY_SLACK_DAYS = 7;
const RECENT_COPIES = 5;
const CLOSEST_SETS = 4;
const NEWEST_BADGES = 3;
// Long id lists are read in slices so that no database meets its parameter limit.
const ID_CHUNK = 500;

interface OwnedItem {
  itemId: string;
  kind: string;
  quantity: number;
  /**
   * The copies counted at what each is worth against a near-mint copy of the item's headline
   * printing: a first edition counts for several, a played copy for part of one.
   */
  weight?: number;
  usd: number | null;
  eur: number | null;
}

export interface ValueChange {
  days: number;
  amount: number;
  percent: number | null;
}

/** The market value of owned items by the display-price rule, in the currency it could be shown in. */
export function collectionValue(owned: OwnedItem[], wanted: string, rates: Rates) {
  let amount = 0;
  let currency: string | null = null;
  let pricedCopies = 0;
  let unpricedCopies = 0;
  const unit = new Map<string, number>();
  for (const o of owned) {
    const price = displayPrice(priceView({ usd: o.usd, eur: o.eur, price_updated_at: null }), wanted, rates);
    if (!price) {
      unpricedCopies += o.quantity;
      continue;
    }
    unit.set(o.itemId, price.amount);
    amount += price.amount * (o.weight ?? o.quantity);
    pricedCopies += o.quantity;
    currency = price.currency;
  }
  return { amount, currency: currency ?? shownCurrency(wanted, rates), pricedCopies, unpricedCopies, unit };
}

/** The currency amounts are shown in: the wanted one, or dollars when there is no rate for it. */
function shownCurrency(wanted: string, rates: Rates): string {
  return wanted === "USD" || (typeof rates[wanted] === "number" && rates[wanted]! > 0) ? wanted : "USD";
}

/**
 * How the value of what the user owns today moved over the last days: today's prices against
 * the latest price recorded on or before that day, at today's exchange rates so that the figure
 * is the market's movement and not the currency's. Items without a price then are left out on
 * both sides; with no such item at all there is no change to tell.
 */
async function valueChange(
  db: DB,
  owned: OwnedItem[],
  unit: Map<string, number>,
  wanted: string,
  rates: Rates,
  days: number,
  now: number,
): Promise<ValueChange | null> {
  const priced = owned.filter((o) => unit.has(o.itemId));
  if (priced.length === 0) return null;
  const day = new Date(now - days * DAY_MS).toISOString().slice(0, 10);
  const earliest = new Date(now - (days + HISTORY_SLACK_DAYS) * DAY_MS).toISOString().slice(0, 10);
  const past = new Map<string, { date: string; usd: number | null; eur: number | null }>();
  for (let i = 0; i < priced.length; i += ID_CHUNK) {
    const ids = priced.slice(i, i + ID_CHUNK).map((o) => o.itemId);
    const rows = await db
      .selectFrom("price_points")
      .select(["item_id", "date", "usd", "eur"])
      .where("item_id", "in", ids)
      .where("date", ">=", earliest)
      .where("date", "<=", day)
      .execute();
    for (const r of rows) {
      const seen = past.get(r.item_id);
      if (!seen || seen.date < r.date) past.set(r.item_id, r);
    }
  }
  let then = 0;
  let nowValue = 0;
  let matched = 0;
  for (const o of priced) {
    const point = past.get(o.itemId);
    if (!point) continue;
    const price = displayPrice(priceView({ usd: point.usd, eur: point.eur, price_updated_at: null }), wanted, rates);
    if (!price) continue;
    then += price.amount * (o.weight ?? o.quantity);
    nowValue += unit.get(o.itemId)! * (o.weight ?? o.quantity);
    matched++;
  }
  if (matched === 0) return null;
  const cents = (n: number) => Math.round(n * 100) / 100;
  return { days, amount: cents(nowValue - then), percent: then > 0 ? cents(((nowValue - then) / then) * 100) : null };
}

/** Sets the user owns cards of, by how much of each set they own: owned distinct cards of all cards. */
async function closestSets(db: DB, userId: string) {
  const owned = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select((eb) => ["items.set_id", eb.fn.count<number>("copies.item_id").distinct().as("owned")])
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .where("items.kind", "=", "card")
    .groupBy("items.set_id")
    .execute();
  if (owned.length === 0) return [];
  const ids = owned.map((o) => o.set_id);
  // A set's card count is kept with the set by the catalogue import, so no item is counted here.
  const sets = new Map<string, { name: string; cards: number }>();
  for (let i = 0; i < ids.length; i += ID_CHUNK) {
    const rows = await db
      .selectFrom("sets")
      .select(["id", "name", "card_count"])
      .where("id", "in", ids.slice(i, i + ID_CHUNK))
      .execute();
    for (const s of rows) sets.set(s.id, { name: s.name, cards: s.card_count });
  }
  return (
    owned
      .map((o) => {
        const set = sets.get(o.set_id);
        const total = set?.cards ?? 0;
        const have = Math.min(Number(o.owned), total);
        return {
          setId: o.set_id,
          setName: set?.name ?? o.set_id,
          owned: have,
          total,
          complete: total > 0 && have >= total,
        };
      })
      .filter((s) => s.total > 0 && !s.complete)
      // Closest first: the largest share owned, then the fewest cards missing, then by name for a stable order.
      .sort(
        (a, b) =>
          b.owned / b.total - a.owned / a.total ||
          a.total - a.owned - (b.total - b.owned) ||
          a.setName.localeCompare(b.setName),
      )
      .slice(0, CLOSEST_SETS)
  );
}

const SUMMARIES_KEPT = 10_000;
const summaries = new WeakMap<DB, VersionedMemo<CollectionSummary>>();

type CollectionSummary = Awaited<ReturnType<typeof summarizeCollection>>;

/** Totals, value and its movement, and the closest sets: everything read from the whole collection. */
async function summarizeCollection(db: DB, userId: string, currency: string, rates: Rates, now: number) {
  const rows = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select(["copies.item_id as itemId", "items.kind", "items.eur", ...VALUED_LOT_COLUMNS])
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .execute();
  const byItem = new Map<string, OwnedItem>();
  for (const r of rows) {
    const item = byItem.get(r.itemId) ?? {
      itemId: r.itemId,
      kind: r.kind,
      usd: r.usd,
      eur: r.eur,
      quantity: 0,
      weight: 0,
    };
    item.quantity += r.quantity;
    item.weight = (item.weight ?? 0) + r.quantity * lotFactor(r);
    byItem.set(r.itemId, item);
  }
  const owned = [...byItem.values()];
  const value = collectionValue(owned, currency, rates);
  const sum = (kind?: string) => owned.filter((o) => !kind || o.kind === kind).reduce((n, o) => n + o.quantity, 0);
  return {
    totals: {
      copies: sum(),
      cards: sum("card"),
      distinctCards: owned.filter((o) => o.kind === "card").length,
      sealed: sum("sealed"),
    },
    value: {
      amount: Math.round(value.amount * 100) / 100,
      currency: value.currency,
      pricedCopies: value.pricedCopies,
      unpricedCopies: value.unpricedCopies,
      change7d: await valueChange(db, owned, value.unit, currency, rates, 7, now),
      change30d: await valueChange(db, owned, value.unit, currency, rates, 30, now),
    },
    closestSets: await closestSets(db, userId),
  };
}

/**
 * The part of the dashboard read from the whole collection and its price history. It is kept
 * per user and computed again only when something it depends on moved: the collection's
 * version, the currency, the exchange rates' day, the last recorded price run, or the day
 * (the value's movement is measured back from today). Prices change only through a price
 * run, which records itself when it is done.
 */
async function collectionSummary(
  db: DB,
  userId: string,
  currency: string,
  fx: { date: string | null; perUsd: Rates },
  now: number,
) {
  let memo = summaries.get(db);
  if (!memo) {
    memo = new VersionedMemo<CollectionSummary>(SUMMARIES_KEPT);
    summaries.set(db, memo);
  }
  const day = new Date(now).toISOString().slice(0, 10);
  const version = [await collectionVersion(db, userId), currency, fx.date, await lastPriceRun(db), day];
  return memo.get(userId, version.join("|"), () => summarizeCollection(db, userId, currency, fx.perUsd, now));
}

/** The dashboard's summary of the user's collection, trading and inbox, in one answer. */
export async function dashboardSummary(db: DB, bus: EventBus, userId: string, now = Date.now()) {
  const profile = await loadProfile(db, userId);
  const fx = await latestRates(db);
  const collection = await collectionSummary(db, userId, profile.currency, fx, now);

  const recent = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .innerJoin("sets", "sets.id", "items.set_id")
    .select([
      "copies.id",
      "copies.item_id",
      "copies.variant",
      "copies.quantity",
      "copies.created_at",
      "items.name",
      "items.number",
      "items.kind",
      "items.set_id",
      "sets.name as set_name",
    ])
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .orderBy("copies.created_at", "desc")
    .orderBy("copies.id", "desc")
    .limit(RECENT_COPIES)
    .execute();

  const offers = await db
    .selectFrom("offers")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("user_id", "=", userId)
    .where("status", "=", "active")
    .executeTakeFirstOrThrow();
  const badges = await db
    .selectFrom("user_badges")
    .selectAll()
    .where("user_id", "=", userId)
    .orderBy("earned_at", "desc")
    .orderBy("badge")
    .limit(NEWEST_BADGES)
    .execute();
  const unread = await bus.unreadCounts(userId);

  return {
    totals: collection.totals,
    value: { ...collection.value, ratesDate: fx.date },
    recentCopies: recent.map((r) => ({
      id: r.id,
      itemId: r.item_id,
      name: r.name,
      number: r.number,
      kind: r.kind,
      setId: r.set_id,
      setName: r.set_name,
      variant: r.variant,
      quantity: r.quantity,
      addedAt: r.created_at,
    })),
    closestSets: collection.closestSets,
    activeOffers: Number(offers.n),
    unread,
    newestBadges: badges.map(badgeView),
  };
}
