import type { DB } from "../../db/database";
import type { Notify } from "./notify";
import { inChunks } from "./items";
import "./tables";

export const PRICE_ALERT_TYPE = "wishlist_price_alert";
/** A price older than this is no longer the market's; an alert does not act on it. */
const PRICE_FRESH_DAYS = 30;
const BATCH = 500;

const isoDay = (t: Date, minusDays = 0) => new Date(t.getTime() - minusDays * 86_400_000).toISOString().slice(0, 10);

/**
 * The latest market price in US dollars of each item as of `day`, from the price history.
 * This is the one place wishlists read prices.
 */
async function marketPrices(db: DB, itemIds: string[], day: string, now: Date): Promise<Map<string, number>> {
  const rows = await inChunks(itemIds, (chunk) =>
    db
      .selectFrom("price_points")
      .select(["item_id", "date", "usd"])
      .where("item_id", "in", chunk)
      .where("date", "<=", day)
      .where("date", ">", isoDay(now, PRICE_FRESH_DAYS))
      .where("usd", "is not", null)
      .orderBy("date")
      .execute(),
  );
  const latest = new Map<string, number>();
  for (const r of rows) latest.set(r.item_id, r.usd as number);
  return latest;
}

/** Units of each currency per US dollar as of `day` (the latest rate on or before it). */
async function usdRates(db: DB, currencies: string[], day: string): Promise<Map<string, number>> {
  const rates = new Map<string, number>([["USD", 1]]);
  for (const currency of currencies) {
    if (currency === "USD") continue;
    const row = await db
      .selectFrom("fx_rates")
      .select("per_usd")
      .where("currency", "=", currency)
      .where("date", "<=", day)
      .orderBy("date", "desc")
      .limit(1)
      .executeTakeFirst();
    if (row) rates.set(currency, row.per_usd);
  }
  return rates;
}

/**
 * Compares each armed target price with the market price as of `now`. An alert fires when
 * the price reaches its target (at or below it) from above, or when the job first sees it
 * there; it then stays quiet until the price has risen above the target again, so each
 * crossing notifies once. Rows whose price or exchange rate is unknown keep their state.
 * Answers how many alerts fired.
 */
export async function runPriceAlerts(db: DB, notify: Notify, now = new Date()): Promise<number> {
  const day = isoDay(now);
  let fired = 0;
  let after = "";
  for (;;) {
    const rows = await db
      .selectFrom("wishlist_items")
      .innerJoin("wishlists", "wishlists.id", "wishlist_items.wishlist_id")
      .innerJoin("items", "items.id", "wishlist_items.item_id")
      .select([
        "wishlist_items.id",
        "wishlist_items.user_id",
        "wishlist_items.wishlist_id",
        "wishlist_items.item_id",
        "wishlist_items.target_price",
        "wishlist_items.currency",
        "wishlist_items.alert_state",
        "wishlists.name as wishlist_name",
        "items.name as item_name",
      ])
      .where("wishlist_items.target_price", "is not", null)
      .where("wishlist_items.alert_enabled", "=", 1)
      .where("wishlists.alerts_enabled", "=", 1)
      .where("wishlist_items.id", ">", after)
      .orderBy("wishlist_items.id")
      .limit(BATCH)
      .execute();
    if (!rows.length) break;
    after = rows[rows.length - 1].id;
    const prices = await marketPrices(db, [...new Set(rows.map((r) => r.item_id))], day, now);
    const rates = await usdRates(db, [...new Set(rows.map((r) => r.currency ?? "USD"))], day);
    for (const row of rows) {
      const usd = prices.get(row.item_id);
      const currency = row.currency ?? "USD";
      const rate = rates.get(currency);
      if (usd === undefined || rate === undefined) continue;
      const price = Math.round(usd * rate * 100) / 100;
      const reached = price <= (row.target_price as number);
      const state = reached ? "below" : "above";
      if (state === row.alert_state) continue;
      const firedAt = reached ? now.toISOString() : undefined;
      // The state only moves if no edit changed the row meanwhile, so a crossing is told once.
      const result = await db
        .updateTable("wishlist_items")
        .set(firedAt ? { alert_state: state, alert_fired_at: firedAt } : { alert_state: state })
        .where("id", "=", row.id)
        .where("target_price", "=", row.target_price)
        .where((eb) =>
          row.alert_state === null ? eb("alert_state", "is", null) : eb("alert_state", "=", row.alert_state),
        )
        .executeTakeFirst();
      if (!reached || Number(result.numUpdatedRows) === 0) continue;
      fired += 1;
      await notify(row.user_id, PRICE_ALERT_TYPE, {
        path: `/wishlists/${row.wishlist_id}?alerts=1`,
        wishlistId: row.wishlist_id,
        wishlistName: row.wishlist_name,
        itemRowId: row.id,
        itemId: row.item_id,
        itemName: row.item_name,
        price,
        targetPrice: row.target_price,
        currency,
      });
    }
    if (rows.length < BATCH) break;
  }
  return fired;
}
