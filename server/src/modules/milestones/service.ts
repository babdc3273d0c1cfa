import type { DB } from "../../db/database";
import type { UserMilestoneTable } from "../../db/schema";
import { nowIso } from "../../http/util";
import { MILESTONES } from "@quorvel/domain";
import { collectionStats, type CollectionStats } from "../badges/stats";

type MilestoneId = (typeof MILESTONES)[number]["id"];

// What each milestone counts. Deals, trades and event visits are counted by families that
// this server does not have yet; until they exist those milestones report no progress.
const MEASURES: Record<MilestoneId, ((s: CollectionStats) => number) | null> = {
  first_master_set: (s) => s.masterSets,
  cards_100: (s) => s.cards,
  cards_1000: (s) => s.cards,
  cards_10000: (s) => s.cards,
  deals_10: null,
  deals_50: null,
  deals_100: null,
  first_trade: null,
  events_5: null,
  one_year: (s) => s.memberDays,
};

export function milestoneView(row: UserMilestoneTable) {
  const known = MILESTONES.find((m) => m.id === row.milestone);
  return {
    id: row.milestone,
    milestone: row.milestone,
    threshold: known?.threshold ?? row.value,
    value: row.value,
    hue: known?.hue ?? null,
    reachedAt: row.reached_at,
    seenAt: row.seen_at,
  };
}

/** Progress towards the milestones not reached yet, for screens that show what comes next. */
export function upcoming(stats: CollectionStats, reached: ReadonlySet<string>) {
  return MILESTONES.filter((m) => !reached.has(m.id) && MEASURES[m.id]).map((m) => ({
    milestone: m.id,
    threshold: m.threshold,
    value: Math.min(MEASURES[m.id]!(stats), m.threshold),
  }));
}

/**
 * Records every milestone the user has newly reached, with the count at that moment, and
 * answers all reached ones in vocabulary order. Idempotent like the badges.
 */
export async function reachMilestones(
  db: DB,
  userId: string,
  stats?: CollectionStats,
): Promise<{ rows: UserMilestoneTable[]; stats: CollectionStats }> {
  const s = stats ?? (await collectionStats(db, userId));
  const have = new Set(
    (await db.selectFrom("user_milestones").select("milestone").where("user_id", "=", userId).execute()).map(
      (r) => r.milestone,
    ),
  );
  const at = nowIso();
  const fresh = MILESTONES.flatMap((m) => {
    const measure = MEASURES[m.id];
    if (have.has(m.id) || !measure) return [];
    const value = measure(s);
    return value >= m.threshold ? [{ user_id: userId, milestone: m.id, value, reached_at: at, seen_at: null }] : [];
  });
  if (fresh.length > 0) {
    await db
      .insertInto("user_milestones")
      .values(fresh)
      .onConflict((oc) => oc.columns(["user_id", "milestone"]).doNothing())
      .execute();
  }
  const rows = await db.selectFrom("user_milestones").selectAll().where("user_id", "=", userId).execute();
  const order = (id: string) => MILESTONES.findIndex((m) => m.id === id);
  return { rows: rows.sort((a, b) => order(a.milestone) - order(b.milestone)), stats: s };
}

/** Marks a reached milestone as seen, keeping the first time; null when it was not reached. */
export async function markMilestoneSeen(db: DB, userId: string, milestone: string) {
  const row = await db
    .selectFrom("user_milestones")
    .selectAll()
    .where("user_id", "=", userId)
    .where("milestone", "=", milestone)
    .executeTakeFirst();
  if (!row) return null;
  if (!row.seen_at) {
    row.seen_at = nowIso();
    await db
      .updateTable("user_milestones")
      .set({ seen_at: row.seen_at })
      .where("user_id", "=", userId)
      .where("milestone", "=", milestone)
      .execute();
  }
  return row;
}
