import { sql } from "kysely";
import { type CompletionLevel, DEFAULT_COUNTING, WISHLIST_LIMITS } from "@quorvel/domain";
import { notFound } from "../../http/errors";
import { nowIso } from "../../http/util";
import { type Db, itemViews } from "../binders/repository";
import { percentOf, tally } from "../collections/repository";
import type { WantedSpec } from "../collections/rules";
import { missingWishItems, wishlistRows } from "../collections/wish";

// Set progress: how much of one set the user owns at a completion level, the missing cards,
// the set goal, wishlisting what is missing, and the sets closest to completion.

const setSpec = (setId: string): WantedSpec => ({
  rules: [{ setIds: [setId] }],
  langFilter: "both",
  includes: { ids: [] },
  excludes: { ids: [] },
});

async function ownSet(db: Db, setId: string) {
  const set = await db.selectFrom("sets").select(["id", "name"]).where("id", "=", setId).executeTakeFirst();
  if (!set) throw notFound("no such set");
  return set;
}

async function goalOf(db: Db, userId: string, setId: string): Promise<CompletionLevel | null> {
  const row = await db
    .selectFrom("set_goals")
    .select("level")
    .where("user_id", "=", userId)
    .where("set_id", "=", setId)
    .executeTakeFirst();
  return (row?.level as CompletionLevel | undefined) ?? null;
}

async function setTally(db: Db, userId: string, setId: string, level: CompletionLevel) {
  return tally(db, userId, setSpec(setId), { ...DEFAULT_COUNTING, completionLevel: level });
}

export async function setProgress(db: Db, userId: string, setId: string, asked?: CompletionLevel) {
  const set = await ownSet(db, setId);
  const goal = await goalOf(db, userId, setId);
  const level = asked ?? goal ?? "base";
  const t = await setTally(db, userId, setId, level);
  const missingUsd = t.cards
    .filter((c) => (t.ownedOf.get(c.id) ?? 0) < c.printings.length)
    .reduce((sum, c) => sum + (c.usd ?? 0), 0);
  return {
    setId,
    setName: set.name,
    level,
    goal,
    owned: t.owned,
    total: t.total,
    percent: percentOf(t.owned, t.total),
    valueOwnedUsd: t.valueOwnedUsd,
    valueMissingUsd: Math.round(missingUsd * 100) / 100,
    ownedIds: t.cards.filter((c) => (t.ownedOf.get(c.id) ?? 0) > 0).map((c) => c.id),
  };
}

async function missingOf(db: Db, userId: string, setId: string, level: CompletionLevel) {
  const t = await setTally(db, userId, setId, level);
  const owned = new Map<string, string[]>();
  for (const copy of t.copies) owned.set(copy.itemId, [...(owned.get(copy.itemId) ?? []), copy.variant]);
  return { t, owned, rows: missingWishItems(t.cards, owned) };
}

export async function setMissing(db: Db, userId: string, setId: string, asked?: CompletionLevel) {
  await ownSet(db, setId);
  const level = asked ?? (await goalOf(db, userId, setId)) ?? "base";
  const { rows } = await missingOf(db, userId, setId, level);
  const byItem = new Map<string, string[]>();
  for (const r of rows) byItem.set(r.itemId, [...(byItem.get(r.itemId) ?? []), r.variant ?? ""]);
  const views = await itemViews(db, [...byItem.keys()]);
  return {
    setId,
    items: [...byItem].flatMap(([itemId, printings]) =>
      views.has(itemId) ? [{ item: views.get(itemId)!, printings }] : [],
    ),
  };
}

export async function setGoal(db: Db, userId: string, setId: string, level: CompletionLevel | null) {
  await ownSet(db, setId);
  if (level === null)
    await db.deleteFrom("set_goals").where("user_id", "=", userId).where("set_id", "=", setId).execute();
  else
    await db
      .insertInto("set_goals")
      .values({ user_id: userId, set_id: setId, level, updated_at: nowIso() })
      .onConflict((oc) => oc.columns(["user_id", "set_id"]).doUpdateSet({ level, updated_at: nowIso() }))
      .execute();
  return setProgress(db, userId, setId);
}

export async function wishlistMissing(
  db: Db,
  userId: string,
  setId: string,
  body: { wishlistId?: string; level?: CompletionLevel },
) {
  const set = await ownSet(db, setId);
  const level = body.level ?? (await goalOf(db, userId, setId)) ?? "base";
  const { rows } = await missingOf(db, userId, setId, level);
  const name = `${set.name}: missing`.slice(0, WISHLIST_LIMITS.nameMax);
  return wishlistRows(
    db,
    userId,
    rows,
    body.wishlistId ? { wishlistId: body.wishlistId } : { name, source: { kind: "manual" } },
  );
}

/** Sets the user has started, nearest to complete first (one copy of each card counts). */
export async function closestCompletions(db: Db, userId: string, limit: number) {
  const started = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select(["items.set_id", sql<number>`count(distinct copies.item_id)`.as("owned")])
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .where("items.kind", "=", "card")
    .groupBy("items.set_id")
    .execute();
  if (!started.length) return { items: [] };
  const setIds = started.map((s) => s.set_id);
  const sizes = await db
    .selectFrom("items")
    .select(["set_id", (eb) => eb.fn.countAll<number>().as("total")])
    .where("set_id", "in", setIds)
    .where("kind", "=", "card")
    .groupBy("set_id")
    .execute();
  const totalOf = new Map(sizes.map((s) => [s.set_id, Number(s.total)]));
  const ranked = started
    .map((s) => ({ setId: s.set_id, owned: Number(s.owned), total: totalOf.get(s.set_id) ?? 0 }))
    .filter((s) => s.total > 0 && s.owned < s.total)
    .sort((a, b) => b.owned / b.total - a.owned / a.total || a.total - a.owned - (b.total - b.owned))
    .slice(0, limit);
  const names = new Map(
    (
      await db
        .selectFrom("sets")
        .select(["id", "name"])
        .where("id", "in", ranked.map((r) => r.setId).concat(""))
        .execute()
    ).map((s) => [s.id, s.name]),
  );
  const items = [];
  for (const r of ranked) {
    const missing = await db
      .selectFrom("items")
      .select((eb) => eb.fn.sum<number>("usd").as("usd"))
      .where("set_id", "=", r.setId)
      .where("kind", "=", "card")
      .where((eb) =>
        eb.not(
          eb.exists(
            eb
              .selectFrom("copies")
              .select("copies.id")
              .whereRef("copies.item_id", "=", "items.id")
              .where("copies.user_id", "=", userId)
              .where("copies.quantity", ">", 0),
          ),
        ),
      )
      .executeTakeFirst();
    const dearest = await db
      .selectFrom("items")
      .select("id")
      .where("set_id", "=", r.setId)
      .where("kind", "=", "card")
      .orderBy("usd", "desc")
      .limit(1)
      .executeTakeFirst();
    const cover = dearest ? ((await itemViews(db, [dearest.id])).get(dearest.id) ?? null) : null;
    items.push({
      setId: r.setId,
      setName: names.get(r.setId) ?? r.setId,
      owned: r.owned,
      total: r.total,
      percent: percentOf(r.owned, r.total),
      missingValueUsd: Math.round(Number(missing?.usd ?? 0) * 100) / 100,
      cover,
    });
  }
  return { items };
}
