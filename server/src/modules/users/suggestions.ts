import type { Kysely, Transaction } from "kysely";
import {
  FRIEND_LIMITS,
  type NearLevel,
  type Relation,
  type SuggestionReason,
  type UserSuggestion,
  type UserSuggestQuery,
} from "@quorvel/domain";
import type { Database } from "../../db/schema";
import { likeContains } from "../../db/like";
import { friendIds, pairKey } from "../friends/relations";
import { findableUsers, userCards, type UserRow } from "../friends/user-cards";
import "../wishlists/tables";

type Db = Kysely<Database> | Transaction<Database>;

// People a collector may want as friends, and the search for a username. A suggestion names
// its reasons; it never rests on anything the other user keeps private: their wishlists and
// trade cards count only when public, their friends only through the viewer's own friends.

const CANDIDATES_PER_REASON = 200;
const SEARCH_RESULTS = 20;
const NEAR_DISTANCE: Record<NearLevel, number> = { city: 0, province: 1, region: 2 };

type Counts = Map<string, number>;
const tally = (rows: { id: string; n: number | string | bigint }[]): Counts =>
  new Map(rows.map((r) => [r.id, Number(r.n)]));

/** Users with trade copies of cards on the viewer's wishlists. */
function haveWhatIWant(db: Db, userId: string): Promise<Counts> {
  return db
    .selectFrom("copies")
    .innerJoin("wishlist_items", "wishlist_items.item_id", "copies.item_id")
    .select(["copies.user_id as id", (eb) => eb.fn.count<number>("copies.item_id").distinct().as("n")])
    .where("wishlist_items.user_id", "=", userId)
    .where("copies.user_id", "!=", userId)
    .where("copies.trade_quantity", ">", 0)
    .groupBy("copies.user_id")
    .limit(CANDIDATES_PER_REASON)
    .execute()
    .then(tally);
}

/** Users whose public wishlists hold cards the viewer owns. */
function wantWhatIHave(db: Db, userId: string): Promise<Counts> {
  return db
    .selectFrom("wishlist_items")
    .innerJoin("wishlists", "wishlists.id", "wishlist_items.wishlist_id")
    .innerJoin("copies", "copies.item_id", "wishlist_items.item_id")
    .select(["wishlist_items.user_id as id", (eb) => eb.fn.count<number>("wishlist_items.item_id").distinct().as("n")])
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .where("wishlists.visibility", "=", "public")
    .where("wishlist_items.user_id", "!=", userId)
    .groupBy("wishlist_items.user_id")
    .limit(CANDIDATES_PER_REASON)
    .execute()
    .then(tally);
}

/** Friends of the viewer's friends, by the number of friends in common. */
async function friendsOfFriends(db: Db, friends: string[]): Promise<Counts> {
  if (!friends.length) return new Map();
  const [low, high] = await Promise.all([
    db
      .selectFrom("friend_links")
      .select(["high_id as id", (eb) => eb.fn.countAll<number>().as("n")])
      .where("low_id", "in", friends)
      .where("status", "=", "friends")
      .groupBy("high_id")
      .limit(CANDIDATES_PER_REASON)
      .execute(),
    db
      .selectFrom("friend_links")
      .select(["low_id as id", (eb) => eb.fn.countAll<number>().as("n")])
      .where("high_id", "in", friends)
      .where("status", "=", "friends")
      .groupBy("low_id")
      .limit(CANDIDATES_PER_REASON)
      .execute(),
  ]);
  const counts = tally(low);
  for (const r of high) counts.set(r.id, (counts.get(r.id) ?? 0) + Number(r.n));
  return counts;
}

/** Users the viewer completed deals with, by the number of deals. */
async function tradedWith(db: Db, userId: string): Promise<Counts> {
  const rows = await db
    .selectFrom("deals")
    .select(["seller_id", "buyer_id"])
    .where("status", "=", "completed")
    .where((eb) => eb.or([eb("seller_id", "=", userId), eb("buyer_id", "=", userId)]))
    .limit(CANDIDATES_PER_REASON * 5)
    .execute();
  const counts: Counts = new Map();
  for (const r of rows) {
    const other = r.seller_id === userId ? r.buyer_id : r.seller_id;
    counts.set(other, (counts.get(other) ?? 0) + 1);
  }
  return counts;
}

/** 0 same city, 1 same province, 2 same region, 3 elsewhere or unknown. */
export function distanceBetween(
  a: Pick<UserRow, "city_code" | "province_code" | "region_code">,
  b: Pick<UserRow, "city_code" | "province_code" | "region_code">,
): number {
  if (a.city_code && a.city_code === b.city_code) return 0;
  if (a.province_code && a.province_code === b.province_code) return 1;
  if (a.region_code && a.region_code === b.region_code) return 2;
  return 3;
}

async function relations(db: Db, userId: string, ids: string[]): Promise<Map<string, Relation>> {
  if (!ids.length) return new Map();
  const links = await db
    .selectFrom("friend_links")
    .selectAll()
    .where(
      "pair_key",
      "in",
      ids.map((id) => pairKey(userId, id)),
    )
    .execute();
  return new Map(
    links.map((l) => {
      const other = l.low_id === userId ? l.high_id : l.low_id;
      if (l.status === "friends") return [other, "friend" as const];
      const mine = l.low_id === userId ? l.low_asked : l.high_asked;
      return [other, mine === 1 ? ("requested" as const) : ("incoming" as const)];
    }),
  );
}

export async function suggestUsers(db: Db, viewerId: string, query: UserSuggestQuery): Promise<UserSuggestion[]> {
  const me = await findableUsers(db).where("users.id", "=", viewerId).executeTakeFirst();
  const friends = await friendIds(db, viewerId);
  const reasons = new Map<string, { reasons: SuggestionReason[]; count: number }>();
  const add = (reason: SuggestionReason, counts: Counts) => {
    for (const [id, n] of counts) {
      const entry = reasons.get(id) ?? { reasons: [], count: 0 };
      entry.reasons.push(reason);
      entry.count += n;
      reasons.set(id, entry);
    }
  };

  let candidates = findableUsers(db)
    .where("users.id", "!=", viewerId)
    .where("users.id", "not in", db.selectFrom("blocks").select("blocked_user_id").where("user_id", "=", viewerId))
    .where("users.id", "not in", db.selectFrom("blocks").select("user_id").where("blocked_user_id", "=", viewerId));
  if (query.q) {
    // A search finds anyone by name, so that a friend can be added from a name given in
    // person; what the card shows still follows the found user's visibility.
    const term = query.q.replace(/^@/, "").toLowerCase();
    candidates = candidates
      .where((eb) => eb.or([likeContains("users.username", term), likeContains("profiles.display_name", term)]))
      .orderBy("users.username")
      .limit(SEARCH_RESULTS);
  } else {
    const wanted = query.reason ? [query.reason] : (["wishlist", "owned_copy", "friend_owned", "trade"] as const);
    const found = await Promise.all(
      wanted.map((reason) => {
        if (reason === "wishlist") return haveWhatIWant(db, viewerId);
        if (reason === "owned_copy") return wantWhatIHave(db, viewerId);
        if (reason === "friend_owned") return friendsOfFriends(db, friends);
        return tradedWith(db, viewerId);
      }),
    );
    for (const [i, reason] of wanted.entries()) add(reason, found[i] as Counts);
    for (const id of [...friends, viewerId]) reasons.delete(id);
    if (!reasons.size) return [];
    // Card-based reasons rest on public data; a user who keeps a friends-only profile is
    // suggested only through friends in common or a completed deal.
    candidates = candidates.where("users.id", "in", [...reasons.keys()]).where("profiles.visibility", "!=", "private");
  }
  const rows = (await candidates.execute()) as UserRow[];
  const visible = rows.filter((r) => {
    if (query.q) return true;
    const entry = reasons.get(r.id);
    if (r.visibility === "public") return true;
    return !!entry && entry.reasons.some((x) => x === "friend_owned" || x === "trade");
  });
  const relationOf = await relations(
    db,
    viewerId,
    visible.map((r) => r.id),
  );
  const cards = await userCards(db, visible, (r) => relationOf.get(r.id) ?? "none");
  const maxDistance = query.near ? NEAR_DISTANCE[query.near] : 3;
  const out = visible
    .map((r) => {
      const entry = reasons.get(r.id);
      const card = cards.get(r.id) as NonNullable<ReturnType<typeof cards.get>>;
      // A place is compared only where the other profile lets the viewer see it.
      const distance = me && card.place !== null ? distanceBetween(me as UserRow, r) : 3;
      return {
        ...card,
        reasons: entry?.reasons ?? [],
        count: entry?.count ?? 0,
        distance,
        relation: relationOf.get(r.id) ?? ("none" as const),
      };
    })
    .filter((s) => (query.q ? true : s.relation !== "friend") && s.distance <= maxDistance);
  if (!query.q)
    out.sort((a, b) =>
      query.sort === "near"
        ? a.distance - b.distance || b.count - a.count || a.username.localeCompare(b.username)
        : b.count - a.count || a.distance - b.distance || a.username.localeCompare(b.username),
    );
  return out.slice(0, query.q ? SEARCH_RESULTS : FRIEND_LIMITS.suggestions);
}
