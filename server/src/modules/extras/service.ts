import { collectionNeeds } from "../collections/needs";
import { plannedPockets } from "../binders/repository";
import {
  EXTRAS_DEFAULTS,
  EXTRAS_LIMITS,
  type ExtraRow,
  type ExtrasAnswer,
  type ExtrasSettings,
  extrasSettings,
} from "@quorvel/domain";
import type { DB } from "../../db/database";
import { nowIso } from "../../http/util";
import { ApiError } from "../../http/errors";
import { readSetting, writeSetting } from "../me/service";
import { itemViews, ownedCounts } from "../wishlists/items";
import { ownWishlist } from "../wishlists/service";
import { analyzeDeck } from "../decks/service";
import type { DeckFormat } from "@quorvel/domain";
import { type Lot, type Needs, surplus } from "./surplus";

const SETTING_KIND = "extras";

export async function extrasSettingsOf(db: DB, userId: string): Promise<ExtrasSettings> {
  const stored = await readSetting(db, userId, SETTING_KIND, {});
  const parsed = extrasSettings.safeParse({ ...EXTRAS_DEFAULTS, ...(stored as object) });
  return parsed.success ? parsed.data : EXTRAS_DEFAULTS;
}

export async function saveExtrasSettings(db: DB, userId: string, patch: Partial<ExtrasSettings>) {
  const next = { ...(await extrasSettingsOf(db, userId)), ...patch };
  await writeSetting(db, userId, SETTING_KIND, next);
  return next;
}

/** What decks, wishlists, collections and planned binder pockets ask of the user's cards. */
async function needsOf(db: DB, userId: string): Promise<Needs> {
  const byItem = new Map<string, number>();
  // Two lists that want the same card want it once: the larger count stands.
  const wished = await db
    .selectFrom("wishlist_items")
    .select(["item_id", "quantity"])
    .where("user_id", "=", userId)
    .execute();
  for (const w of wished) byItem.set(w.item_id, Math.max(byItem.get(w.item_id) ?? 0, w.quantity));
  // A copy a collection counts or a binder pocket waits for is no extra either.
  for (const needs of [await collectionNeeds(db, userId), await plannedPockets(db, userId)])
    for (const [itemId, n] of needs) byItem.set(itemId, Math.max(byItem.get(itemId) ?? 0, n));

  // A player moves one playset between decks, so a name needs as many as its largest deck uses.
  const cards = await db
    .selectFrom("deck_cards")
    .innerJoin("decks", "decks.id", "deck_cards.deck_id")
    .innerJoin("items", "items.id", "deck_cards.item_id")
    .select(["deck_cards.deck_id", "deck_cards.item_id", "deck_cards.count", "items.name_norm"])
    .where("decks.user_id", "=", userId)
    .execute();
  const perDeck = new Map<string, number>();
  const byName: Needs["byName"] = new Map();
  for (const c of cards) {
    const key = `${c.deck_id}|${c.name_norm}`;
    perDeck.set(key, (perDeck.get(key) ?? 0) + c.count);
    const entry = byName.get(c.name_norm) ?? { count: 0, items: new Set<string>() };
    entry.items.add(c.item_id);
    entry.count = Math.max(entry.count, perDeck.get(key)!);
    byName.set(c.name_norm, entry);
  }
  return { byItem, byName };
}

async function lotsOf(db: DB, userId: string): Promise<Lot[]> {
  const rows = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select([
      "copies.id",
      "copies.item_id",
      "copies.quantity",
      "copies.reserved_quantity",
      "copies.grader",
      "items.name_norm",
      "items.kind",
    ])
    .where("copies.user_id", "=", userId)
    .where("items.kind", "=", "card")
    .execute();
  return rows.map((r) => ({
    copyId: r.id,
    itemId: r.item_id,
    name: r.name_norm,
    quantity: r.quantity,
    reserved: r.reserved_quantity,
    graded: r.grader !== null,
  }));
}

async function dismissedOf(db: DB, userId: string): Promise<Set<string>> {
  const rows = await db.selectFrom("extras_dismissals").select("item_id").where("user_id", "=", userId).execute();
  return new Set(rows.map((r) => r.item_id));
}

/**
 * The extras screen. `wts` and `wtt` list the copies beyond what the user's decks and
 * wishlists need (less dismissed cards and those worth less than the minimum); `wtb` lists
 * what wishlists (one, with `wishlistId`) and decks still miss.
 */
export async function extras(
  db: DB,
  userId: string,
  q: { kind: "wts" | "wtb" | "wtt"; wishlistId?: string },
): Promise<ExtrasAnswer> {
  const settings = await extrasSettingsOf(db, userId);
  const rows = q.kind === "wtb" ? await missing(db, userId, q.wishlistId) : await surplusRows(db, userId, settings);
  const views = await itemViews(
    db,
    rows.map((r) => r.itemId),
  );
  const items: ExtraRow[] = rows
    .map((r) => {
      const item = views.get(r.itemId) ?? null;
      const usd = item?.price?.usd ?? null;
      return { ...r, item, valueUsd: usd === null ? null : Math.round(usd * r.quantity * 100) / 100 };
    })
    .filter((r) => q.kind === "wtb" || settings.minValueUsd === 0 || (r.item?.price?.usd ?? 0) >= settings.minValueUsd)
    .sort((a, b) => (b.valueUsd ?? 0) - (a.valueUsd ?? 0) || a.itemId.localeCompare(b.itemId));
  return {
    kind: q.kind,
    items,
    settings,
    totalQuantity: items.reduce((n, r) => n + r.quantity, 0),
    totalValueUsd: Math.round(items.reduce((n, r) => n + (r.valueUsd ?? 0), 0) * 100) / 100,
  };
}

async function surplusRows(db: DB, userId: string, settings: ExtrasSettings) {
  const [lots, needs, dismissed] = await Promise.all([
    lotsOf(db, userId),
    needsOf(db, userId),
    dismissedOf(db, userId),
  ]);
  return surplus(lots, needs, settings)
    .filter((s) => !dismissed.has(s.itemId))
    .map((s) => ({ itemId: s.itemId, owned: s.owned, needed: s.needed, quantity: s.extra, copyIds: s.copyIds }));
}

async function missing(db: DB, userId: string, wishlistId?: string) {
  if (wishlistId) await ownWishlist(db, userId, wishlistId);
  let query = db.selectFrom("wishlist_items").select(["item_id", "quantity"]).where("user_id", "=", userId);
  if (wishlistId) query = query.where("wishlist_id", "=", wishlistId);
  const wanted = new Map<string, number>();
  for (const w of await query.execute()) wanted.set(w.item_id, Math.max(wanted.get(w.item_id) ?? 0, w.quantity));
  const owned = await ownedCounts(db, userId, [...wanted.keys()]);
  const rows = [...wanted].map(([itemId, need]) => ({
    itemId,
    owned: owned.of(itemId),
    needed: need,
    quantity: Math.max(0, need - owned.of(itemId)),
    copyIds: [] as string[],
  }));
  if (!wishlistId) {
    const decks = await db.selectFrom("decks").select(["id", "format"]).where("user_id", "=", userId).execute();
    for (const deck of decks) {
      const cards = await db
        .selectFrom("deck_cards")
        .select(["item_id", "count"])
        .where("deck_id", "=", deck.id)
        .execute();
      const analysis = await analyzeDeck(
        db,
        userId,
        deck.format as DeckFormat,
        cards.map((c) => ({ itemId: c.item_id, count: c.count })),
      );
      for (const c of analysis.cards) {
        if (c.missing <= 0) continue;
        const row = rows.find((r) => r.itemId === c.itemId);
        if (row) row.quantity = Math.max(row.quantity, c.missing);
        else rows.push({ itemId: c.itemId, owned: c.owned, needed: c.need, quantity: c.missing, copyIds: [] });
      }
    }
  }
  return rows.filter((r) => r.quantity > 0);
}

export async function dismissExtra(db: DB, userId: string, itemId: string, undo: boolean): Promise<void> {
  if (undo) {
    await db.deleteFrom("extras_dismissals").where("user_id", "=", userId).where("item_id", "=", itemId).execute();
    return;
  }
  const { n } = await db
    .selectFrom("extras_dismissals")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("user_id", "=", userId)
    .executeTakeFirstOrThrow();
  if (Number(n) >= EXTRAS_LIMITS.dismissedMax)
    throw new ApiError(409, "too_many_dismissed_extras", `at most ${EXTRAS_LIMITS.dismissedMax} dismissed cards`, {
      limit: EXTRAS_LIMITS.dismissedMax,
    });
  await db
    .insertInto("extras_dismissals")
    .values({ user_id: userId, item_id: itemId, created_at: nowIso() })
    .onConflict((oc) => oc.columns(["user_id", "item_id"]).doNothing())
    .execute();
}

/** The nudge on the dashboard: how many extras wait and what they are worth. */
export async function extrasTip(db: DB, userId: string) {
  const answer = await extras(db, userId, { kind: "wts" });
  return { show: answer.items.length > 0, count: answer.totalQuantity, valueUsd: answer.totalValueUsd };
}
