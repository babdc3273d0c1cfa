import type { Kysely } from "kysely";
import type { Database } from "../../db/schema";
import { notFound } from "../../http/errors";
import { json, nowIso } from "../../http/util";
import { offerViews, people, restrictedSellers } from "../offers/service";
import { openOffersForWishes } from "./open-offers";

/** At most this many board matches are listed, newest offers first. */
export const MAX_MATCHES = 100;

/** Users who do not trade with the viewer: blocks either way, and sellers under a restriction. */
async function excludedUsers(db: Kysely<Database>, userId: string): Promise<Set<string>> {
  const blocks = await db
    .selectFrom("blocks")
    .select(["user_id", "blocked_user_id"])
    .where((eb) => eb.or([eb("user_id", "=", userId), eb("blocked_user_id", "=", userId)]))
    .execute();
  const restricted = await restrictedSellers(db, nowIso()).execute();
  return new Set([
    userId,
    ...blocks.map((b) => (b.user_id === userId ? b.blocked_user_id : b.user_id)),
    ...restricted.map((r) => r.id),
  ]);
}

/** The users among `ids` whose trade settings say they are not open to trades. */
async function closedToTrades(db: Kysely<Database>, ids: string[]): Promise<Set<string>> {
  if (!ids.length) return new Set();
  const rows = await db
    .selectFrom("user_settings")
    .select(["user_id", "value"])
    .where("kind", "=", "trade")
    .where("user_id", "in", ids)
    .execute();
  return new Set(
    rows.filter((r) => json<{ openToTrades?: boolean }>(r.value, {}).openToTrades === false).map((r) => r.user_id),
  );
}

/**
 * Active board offers that sell an item the user wants, newest first, leaving out the user's
 * own offers, blocked and restricted sellers, and the matches the user dismissed.
 */
export async function offerMatches(db: Kysely<Database>, userId: string) {
  const page = await openOffersForWishes(db, {
    userId,
    byPrinting: false,
    withoutDismissed: true,
    limit: MAX_MATCHES,
  });
  if (!page.length) return [];
  const ids = page.map((p) => p.id);
  const rows = await db.selectFrom("offers").selectAll().where("id", "in", ids).execute();
  const order = new Map(ids.map((id, i) => [id, i]));
  rows.sort((a, b) => order.get(a.id)! - order.get(b.id)!);
  const views = await offerViews(db, rows);
  const sold = [...new Set(views.flatMap((offer) => offer.lines.map((l) => l.item.id)))];
  const wanted = new Set(
    (
      await db
        .selectFrom("wishlist_items")
        .select("item_id")
        .distinct()
        .where("user_id", "=", userId)
        .where("item_id", "in", sold)
        .execute()
    ).map((w) => w.item_id),
  );
  return views.map((offer) => ({
    id: offer.id,
    offer,
    itemIds: [...new Set(offer.lines.map((l) => l.item.id).filter((id) => wanted.has(id)))].sort(),
  }));
}

/** Hides one match from the list; only an offer that sells something the user wants is a match. */
export async function dismissMatch(db: Kysely<Database>, userId: string, offerId: string): Promise<void> {
  const match = await db
    .selectFrom("offer_lines")
    .innerJoin("wishlist_items", "wishlist_items.item_id", "offer_lines.item_id")
    .select("offer_lines.offer_id")
    .where("offer_lines.offer_id", "=", offerId)
    .where("wishlist_items.user_id", "=", userId)
    .executeTakeFirst();
  if (!match) throw notFound("no such match");
  await db
    .insertInto("match_dismissals")
    .values({ user_id: userId, offer_id: offerId, created_at: nowIso() })
    .onConflict((oc) => oc.columns(["user_id", "offer_id"]).doNothing())
    .execute();
}

/**
 * Users who want what the user has for trade: copies marked for trade whose items are on
 * someone else's wishlist, leaving out blocks, restricted users and anyone not open to trades
 * (the user included: a user closed to trades is matched with nobody).
 */
export async function tradeMatches(db: Kysely<Database>, userId: string) {
  if ((await closedToTrades(db, [userId])).size) return [];
  const forTrade = await db
    .selectFrom("copies")
    .select("item_id")
    .distinct()
    .where("user_id", "=", userId)
    .where("trade_quantity", ">", 0)
    .execute();
  if (!forTrade.length) return [];
  const excluded = await excludedUsers(db, userId);
  const wants = new Map<string, Set<string>>();
  const items = forTrade.map((c) => c.item_id);
  for (let i = 0; i < items.length; i += 500) {
    const rows = await db
      .selectFrom("wishlist_items")
      .select(["user_id", "item_id"])
      .where("item_id", "in", items.slice(i, i + 500))
      .execute();
    for (const r of rows) {
      if (excluded.has(r.user_id)) continue;
      const set = wants.get(r.user_id) ?? new Set<string>();
      set.add(r.item_id);
      wants.set(r.user_id, set);
    }
  }
  const closed = await closedToTrades(db, [...wants.keys()]);
  const userIds = [...wants.keys()].filter((id) => !closed.has(id)).slice(0, MAX_MATCHES);
  if (!userIds.length) return [];
  const users = await people(db, userIds);
  return userIds
    .map((id) => ({
      user: users.get(id) ?? { id, username: null, displayName: "" },
      itemIds: [...(wants.get(id) ?? [])].sort(),
    }))
    .sort((a, b) => b.itemIds.length - a.itemIds.length || a.user.id.localeCompare(b.user.id));
}

/** A wanter is told about a new offer at most for this many of its items. */
const MAX_NOTIFIED_ITEMS = 5;

/**
 * The notifications a new offer gives: one `match_found` for each user who wants an item it
 * sells, leaving out the seller, blocks either way and restricted users.
 */
export async function matchNotifications(
  db: Kysely<Database>,
  offer: { id: string; user_id: string; title: string },
  itemIds: string[],
) {
  if (!itemIds.length) return [];
  const wanters = await db
    .selectFrom("wishlist_items")
    .select(["user_id", "item_id"])
    .where("item_id", "in", itemIds.slice(0, 100))
    .execute();
  if (!wanters.length) return [];
  const excluded = await excludedUsers(db, offer.user_id);
  const byUser = new Map<string, string[]>();
  for (const w of wanters) {
    if (excluded.has(w.user_id)) continue;
    const items = byUser.get(w.user_id) ?? [];
    if (!items.includes(w.item_id) && items.length < MAX_NOTIFIED_ITEMS) items.push(w.item_id);
    byUser.set(w.user_id, items);
  }
  return [...byUser].map(([userId, items]) => ({
    userId,
    type: "match_found",
    data: { offerId: offer.id, title: offer.title, itemIds: items },
  }));
}
