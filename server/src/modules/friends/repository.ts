import { sql } from "kysely";
import { FRIEND_LIMITS, type FriendRecord, type FriendRequestRecord, type Relation } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { ApiError, notFound } from "../../http/errors";
import { nowIso } from "../../http/util";
import { blockedBetween } from "../conversations/service";
import { pairKey, relationTo } from "./relations";
import { userByUsername, userCards, usersByIds, type UserRow } from "./user-cards";
import "./tables";

/** What a change did, so that the routes tell the right people. */
export interface FriendChange {
  relation: Relation;
  other: UserRow;
  /** True when this change made the two friends. */
  becameFriends: boolean;
}

/**
 * Friend requests and friendships. A pair has one row: asking sets the asker's flag, and the
 * row becomes a friendship in the same statement when the other side had asked too, so that
 * two requests sent at the same moment end as friends on every database.
 */
export class FriendRepository {
  constructor(private readonly db: DB) {}

  async target(userId: string, username: string): Promise<UserRow> {
    const other = await userByUsername(this.db, username);
    if (!other || other.id === userId) throw notFound("no such user");
    return other;
  }

  async friends(userId: string): Promise<FriendRecord[]> {
    const links = await this.db
      .selectFrom("friend_links")
      .select(["low_id", "high_id", "accepted_at", "created_at"])
      .where((eb) => eb.or([eb("low_id", "=", userId), eb("high_id", "=", userId)]))
      .where("status", "=", "friends")
      .execute();
    const since = new Map(
      links.map((l) => [l.low_id === userId ? l.high_id : l.low_id, l.accepted_at ?? l.created_at]),
    );
    const rows = await usersByIds(this.db, [...since.keys()]);
    const cards = await userCards(this.db, rows, () => "friend");
    return rows
      .map((r) => ({ ...(cards.get(r.id) as NonNullable<ReturnType<typeof cards.get>>), since: since.get(r.id) ?? "" }))
      .sort((a, b) => a.displayName.localeCompare(b.displayName));
  }

  async requests(userId: string): Promise<FriendRequestRecord[]> {
    const links = await this.db
      .selectFrom("friend_links")
      .selectAll()
      .where((eb) => eb.or([eb("low_id", "=", userId), eb("high_id", "=", userId)]))
      .where("status", "=", "pending")
      .orderBy("created_at", "desc")
      .execute();
    const direction = new Map(
      links.map((l) => {
        const mine = l.low_id === userId ? l.low_asked : l.high_asked;
        return [l.low_id === userId ? l.high_id : l.low_id, { out: mine === 1, at: l.created_at }];
      }),
    );
    const rows = await usersByIds(this.db, [...direction.keys()]);
    const cards = await userCards(this.db, rows, () => "none");
    return rows
      .map((r) => {
        const d = direction.get(r.id) as { out: boolean; at: string };
        return {
          ...(cards.get(r.id) as NonNullable<ReturnType<typeof cards.get>>),
          direction: d.out ? ("outgoing" as const) : ("incoming" as const),
          createdAt: d.at,
        };
      })
      .sort((a, b) => b.createdAt.localeCompare(a.createdAt));
  }

  /** Sends a request, or accepts the other side's: both asking makes friends. */
  async ask(userId: string, username: string): Promise<FriendChange> {
    const other = await this.target(userId, username);
    if (await blockedBetween(this.db, userId, other.id)) throw notFound("no such user");
    const before = await relationTo(this.db, userId, other.id);
    if (before === "friend") return { relation: "friend", other, becameFriends: false };
    if (before === "none") await this.checkLimits(userId);
    const key = pairKey(userId, other.id);
    const low = userId < other.id;
    const now = nowIso();
    await this.db
      .insertInto("friend_links")
      .values({
        pair_key: key,
        low_id: low ? userId : other.id,
        high_id: low ? other.id : userId,
        low_asked: low ? 1 : 0,
        high_asked: low ? 0 : 1,
        status: "pending",
        created_at: now,
        accepted_at: null,
      })
      .onConflict((oc) =>
        oc.column("pair_key").doUpdateSet({
          [low ? "low_asked" : "high_asked"]: 1,
          // The other side's flag decides, read in the same statement as the write.
          status: sql<string>`case when ${sql.ref(low ? "friend_links.high_asked" : "friend_links.low_asked")} = 1 then 'friends' else ${sql.ref("friend_links.status")} end`,
          accepted_at: sql<
            string | null
          >`case when ${sql.ref(low ? "friend_links.high_asked" : "friend_links.low_asked")} = 1 then coalesce(${sql.ref("friend_links.accepted_at")}, ${now}) else ${sql.ref("friend_links.accepted_at")} end`,
        }),
      )
      .execute();
    const relation = await relationTo(this.db, userId, other.id);
    return { relation, other, becameFriends: relation === "friend" };
  }

  async accept(userId: string, username: string): Promise<FriendChange> {
    const other = await this.target(userId, username);
    const low = userId < other.id;
    const result = await this.db
      .updateTable("friend_links")
      .set({ status: "friends", accepted_at: nowIso(), [low ? "low_asked" : "high_asked"]: 1 })
      .where("pair_key", "=", pairKey(userId, other.id))
      .where("status", "=", "pending")
      .where(low ? "high_asked" : "low_asked", "=", 1)
      .executeTakeFirst();
    if (Number(result.numUpdatedRows) === 0) {
      if ((await relationTo(this.db, userId, other.id)) === "friend")
        return { relation: "friend", other, becameFriends: false };
      throw notFound("no friend request from this user");
    }
    return { relation: "friend", other, becameFriends: true };
  }

  /** Declines a request received (`incoming`) or takes back one sent (`outgoing`). */
  async dropRequest(userId: string, username: string, direction: "incoming" | "outgoing"): Promise<UserRow> {
    const other = await this.target(userId, username);
    const asker = direction === "incoming" ? other.id : userId;
    const askerIsLow = asker < (asker === userId ? other.id : userId);
    const result = await this.db
      .deleteFrom("friend_links")
      .where("pair_key", "=", pairKey(userId, other.id))
      .where("status", "=", "pending")
      .where(askerIsLow ? "low_asked" : "high_asked", "=", 1)
      .executeTakeFirst();
    if (Number(result.numDeletedRows) === 0) throw notFound("no such friend request");
    return other;
  }

  async unfriend(userId: string, username: string): Promise<UserRow> {
    const other = await this.target(userId, username);
    const result = await this.db
      .deleteFrom("friend_links")
      .where("pair_key", "=", pairKey(userId, other.id))
      .where("status", "=", "friends")
      .executeTakeFirst();
    if (Number(result.numDeletedRows) === 0) throw notFound("not friends with this user");
    return other;
  }

  private async checkLimits(userId: string): Promise<void> {
    const rows = await this.db
      .selectFrom("friend_links")
      .select(["status", "low_id", "low_asked", "high_asked", (eb) => eb.fn.countAll<number>().as("n")])
      .where((eb) => eb.or([eb("low_id", "=", userId), eb("high_id", "=", userId)]))
      .groupBy(["status", "low_id", "low_asked", "high_asked"])
      .execute();
    let friends = 0;
    let pending = 0;
    for (const r of rows) {
      if (r.status === "friends") friends += Number(r.n);
      else if ((r.low_id === userId ? r.low_asked : r.high_asked) === 1) pending += Number(r.n);
    }
    if (friends >= FRIEND_LIMITS.friendsPerUser)
      throw new ApiError(409, "too_many_friends", `at most ${FRIEND_LIMITS.friendsPerUser} friends`, {
        limit: FRIEND_LIMITS.friendsPerUser,
      });
    if (pending >= FRIEND_LIMITS.pendingRequests)
      throw new ApiError(
        409,
        "too_many_friend_requests",
        `at most ${FRIEND_LIMITS.pendingRequests} friend requests waiting for an answer`,
        { limit: FRIEND_LIMITS.pendingRequests },
      );
  }
}
