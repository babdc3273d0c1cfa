import type { Kysely, Transaction } from "kysely";
import type { Relation } from "@quorvel/domain";
import type { Database } from "../../db/schema";
import "./tables";

type Db = Kysely<Database> | Transaction<Database>;

// Who a viewer is to a user, and what that lets the viewer see. Every read of another user's
// things goes through `canSee`, so that private, friends and public mean the same everywhere.

/** The key of a pair of users, the same from either side. */
export const pairKey = (a: string, b: string): string => (a < b ? `${a}:${b}` : `${b}:${a}`);

export async function relationTo(db: Db, viewerId: string | null, ownerId: string): Promise<Relation> {
  if (!viewerId) return "none";
  if (viewerId === ownerId) return "self";
  const link = await db
    .selectFrom("friend_links")
    .selectAll()
    .where("pair_key", "=", pairKey(viewerId, ownerId))
    .executeTakeFirst();
  if (!link) return "none";
  if (link.status === "friends") return "friend";
  const viewerIsLow = link.low_id === viewerId;
  const viewerAsked = viewerIsLow ? link.low_asked === 1 : link.high_asked === 1;
  return viewerAsked ? "requested" : "incoming";
}

/** Whether something with this visibility is shown to a viewer with this relation. */
export function canSee(visibility: string, relation: Relation): boolean {
  if (relation === "self") return true;
  if (visibility === "public") return true;
  if (visibility === "friends") return relation === "friend";
  return false;
}

/** The visibilities a viewer with this relation may read, for filtering lists in the query. */
export function visibleLevels(relation: Relation): string[] {
  if (relation === "self") return ["private", "friends", "public"];
  return relation === "friend" ? ["friends", "public"] : ["public"];
}

export async function friendIds(db: Db, userId: string): Promise<string[]> {
  const [low, high] = await Promise.all([
    db
      .selectFrom("friend_links")
      .select("high_id as id")
      .where("low_id", "=", userId)
      .where("status", "=", "friends")
      .execute(),
    db
      .selectFrom("friend_links")
      .select("low_id as id")
      .where("high_id", "=", userId)
      .where("status", "=", "friends")
      .execute(),
  ]);
  return [...low, ...high].map((r) => r.id);
}

export async function areFriends(db: Db, a: string, b: string): Promise<boolean> {
  return (await relationTo(db, a, b)) === "friend";
}
