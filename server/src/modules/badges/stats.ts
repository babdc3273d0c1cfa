import { sql } from "kysely";
import type { DB } from "../../db/database";
import { json } from "../../http/util";
import { VersionedMemo } from "../../db/versioned-memo";
import { collectionVersion } from "../inventory/repository";

/** What a collector has done so far, as far as badges and milestones look at it. */
export interface CollectionStats {
  /** Every copy counts with its quantity, sealed products included. */
  copies: number;
  /** Only single cards, with their quantities. */
  cards: number;
  sealed: number;
  graded: number;
  languages: number;
  /** Sets of which the user owns every card in at least one variant. */
  completeSets: number;
  /** Sets of which the user owns every card in every variant the catalogue lists. */
  masterSets: number;
  messagesSent: number;
  memberDays: number;
}

const DAY_MS = 86_400_000;

const COUNTS_KEPT = 10_000;
const counted = new WeakMap<DB, VersionedMemo<CopyCounts>>();

type CopyCounts = Omit<CollectionStats, "messagesSent" | "memberDays">;

/**
 * What the user has done so far. The counts of the collection are kept per user with the
 * collection's version and taken again only after a copy changed.
 */
export async function collectionStats(db: DB, userId: string, now = Date.now()): Promise<CollectionStats> {
  let memo = counted.get(db);
  if (!memo) {
    memo = new VersionedMemo<CopyCounts>(COUNTS_KEPT);
    counted.set(db, memo);
  }
  const version = String(await collectionVersion(db, userId));
  const copies = await memo.get(userId, version, () => countCopies(db, userId));
  const sent = await db
    .selectFrom("messages")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("sender_id", "=", userId)
    .executeTakeFirstOrThrow();
  const user = await db.selectFrom("users").select("created_at").where("id", "=", userId).executeTakeFirstOrThrow();
  return {
    ...copies,
    messagesSent: Number(sent.n),
    memberDays: Math.floor((now - Date.parse(user.created_at)) / DAY_MS),
  };
}

/**
 * Counts the user's collection. Set completion only looks at sets the user owns cards of, so
 * the cost grows with the collection, not with the catalogue.
 */
async function countCopies(db: DB, userId: string): Promise<CopyCounts> {
  const totals = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select((eb) => [
      eb.fn.coalesce(eb.fn.sum<number>("copies.quantity"), sql<number>`0`).as("copies"),
      sql<number>`coalesce(sum(case when items.kind = 'card' then copies.quantity else 0 end), 0)`.as("cards"),
      sql<number>`coalesce(sum(case when items.kind = 'sealed' then copies.quantity else 0 end), 0)`.as("sealed"),
      sql<number>`coalesce(sum(case when copies.grader is not null then copies.quantity else 0 end), 0)`.as("graded"),
      sql<number>`count(distinct copies.language)`.as("languages"),
    ])
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .executeTakeFirstOrThrow();

  const owned = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select(["items.set_id", "copies.item_id", "copies.variant"])
    .distinct()
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .where("items.kind", "=", "card")
    .execute();
  const bySet = new Map<string, Map<string, Set<string>>>();
  for (const row of owned) {
    const items = bySet.get(row.set_id) ?? new Map<string, Set<string>>();
    bySet.set(row.set_id, items);
    const variants = items.get(row.item_id) ?? new Set<string>();
    items.set(row.item_id, variants);
    variants.add(row.variant);
  }
  let completeSets = 0;
  let masterSets = 0;
  if (bySet.size > 0) {
    const sizes = await db
      .selectFrom("items")
      .select((eb) => ["set_id", eb.fn.countAll<number>().as("n")])
      .where("kind", "=", "card")
      .where("set_id", "in", [...bySet.keys()])
      .groupBy("set_id")
      .execute();
    const complete = sizes
      .filter((s) => Number(s.n) > 0 && bySet.get(s.set_id)!.size >= Number(s.n))
      .map((s) => s.set_id);
    completeSets = complete.length;
    if (complete.length > 0) {
      const items = await db
        .selectFrom("items")
        .select(["id", "set_id", "variants"])
        .where("kind", "=", "card")
        .where("set_id", "in", complete)
        .execute();
      const missingVariant = new Set<string>();
      for (const item of items) {
        const have = bySet.get(item.set_id)!.get(item.id);
        const wanted = json<string[]>(item.variants, []);
        if (!have || wanted.some((v) => !have.has(v))) missingVariant.add(item.set_id);
      }
      masterSets = complete.filter((id) => !missingVariant.has(id)).length;
    }
  }

  return {
    copies: Number(totals.copies),
    cards: Number(totals.cards),
    sealed: Number(totals.sealed),
    graded: Number(totals.graded),
    languages: Number(totals.languages),
    completeSets,
    masterSets,
  };
}
