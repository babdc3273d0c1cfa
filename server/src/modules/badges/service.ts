import type { DB } from "../../db/database";
import type { UserBadgeTable } from "../../db/schema";
import { nowIso } from "../../http/util";
import { BADGES, type Badge } from "@quorvel/domain";
import { collectionStats, type CollectionStats } from "./stats";

interface BadgeRule {
  name: string;
  description: string;
  earned: (s: CollectionStats) => boolean;
}

// The catalogue of badges. Each is earned by something the server can see in the user's own
// data; once earned it stays, even when the collection later shrinks.
export const BADGE_RULES: Record<Badge, BadgeRule> = {
  first_copy: {
    name: "First card",
    description: "Added the first copy to the collection.",
    earned: (s) => s.copies >= 1,
  },
  copies_10: { name: "Getting started", description: "Ten copies in the collection.", earned: (s) => s.copies >= 10 },
  first_sealed: { name: "Still sealed", description: "Added the first sealed product.", earned: (s) => s.sealed >= 1 },
  first_graded: { name: "Graded", description: "Added the first graded card.", earned: (s) => s.graded >= 1 },
  languages_3: { name: "Polyglot", description: "Cards in three languages.", earned: (s) => s.languages >= 3 },
  first_set: { name: "Set complete", description: "Owns every card of a set.", earned: (s) => s.completeSets >= 1 },
  sets_5: { name: "Set collector", description: "Owns every card of five sets.", earned: (s) => s.completeSets >= 5 },
  first_conversation: {
    name: "Hello there",
    description: "Sent the first message to another collector.",
    earned: (s) => s.messagesSent >= 1,
  },
};

export function badgeView(row: UserBadgeTable) {
  const rule = BADGE_RULES[row.badge as Badge];
  return {
    id: row.badge,
    badge: row.badge,
    name: rule?.name ?? row.badge,
    description: rule?.description ?? null,
    earnedAt: row.earned_at,
    seenAt: row.seen_at,
  };
}

/**
 * Records every badge the user has newly earned and answers all earned badges in catalogue
 * order. Safe to run any number of times and concurrently: an earned badge is inserted once
 * and keeps its first time.
 */
export async function awardBadges(db: DB, userId: string, stats?: CollectionStats): Promise<UserBadgeTable[]> {
  const s = stats ?? (await collectionStats(db, userId));
  const have = new Set(
    (await db.selectFrom("user_badges").select("badge").where("user_id", "=", userId).execute()).map((r) => r.badge),
  );
  const fresh = BADGES.filter((b) => !have.has(b) && BADGE_RULES[b].earned(s));
  if (fresh.length > 0) {
    const at = nowIso();
    await db
      .insertInto("user_badges")
      .values(fresh.map((badge) => ({ user_id: userId, badge, earned_at: at, seen_at: null })))
      .onConflict((oc) => oc.columns(["user_id", "badge"]).doNothing())
      .execute();
  }
  const rows = await db.selectFrom("user_badges").selectAll().where("user_id", "=", userId).execute();
  const order = (b: string) => (BADGES as readonly string[]).indexOf(b);
  return rows.sort((a, b) => order(a.badge) - order(b.badge));
}

/** Marks the user's given badges as seen; answers how many were newly seen. */
export async function markBadgesSeen(db: DB, userId: string, badges: string[]): Promise<number> {
  const result = await db
    .updateTable("user_badges")
    .set({ seen_at: nowIso() })
    .where("user_id", "=", userId)
    .where("badge", "in", badges)
    .where("seen_at", "is", null)
    .executeTakeFirst();
  return Number(result.numUpdatedRows);
}
