import { pairKey } from "../friends/relations";
import type { DB } from "../../db/database";
import { olderThan } from "../../db/keyset";
import type { OwnedRecordTableName, ProfileTable, UserTable } from "../../db/schema";
import { decodeCursor, encodeCursor, isTimeCursor, json, newId, nowIso } from "../../http/util";
import { meRecord } from "./service";
import { forgetSessions } from "../../auth/session";

type ProfileChanges = Partial<Omit<ProfileTable, "user_id">>;

/** The signed-in user's own rows: every query is bound to that user. */
export async function unreadNotificationCount(db: DB, userId: string): Promise<number> {
  const r = await db
    .selectFrom("notifications")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("user_id", "=", userId)
    .where("read_at", "is", null)
    .executeTakeFirstOrThrow();
  return Number(r.n);
}

export async function placeExists(db: DB, table: "regions" | "provinces" | "cities", code: string): Promise<boolean> {
  return !!(await db.selectFrom(table).select("code").where("code", "=", code).executeTakeFirst());
}

export async function updateProfile(db: DB, userId: string, changes: ProfileChanges): Promise<void> {
  await db
    .updateTable("profiles")
    .set({ ...changes, updated_at: nowIso() })
    .where("user_id", "=", userId)
    .execute();
}

/** The id of the user with this username, if any. */
export async function usernameOwner(db: DB, username: string): Promise<string | null> {
  const row = await db.selectFrom("users").select("id").where("username", "=", username).executeTakeFirst();
  return row?.id ?? null;
}

export async function setUsername(db: DB, userId: string, username: string): Promise<void> {
  await db.updateTable("users").set({ username, updated_at: nowIso() }).where("id", "=", userId).execute();
}

export async function findOwned(db: DB, table: OwnedRecordTableName, userId: string, id: string) {
  return db.selectFrom(table).selectAll().where("id", "=", id).where("user_id", "=", userId).executeTakeFirst();
}

export async function updateAlertData(db: DB, userId: string, id: string, data: unknown): Promise<string> {
  const now = nowIso();
  await db
    .updateTable("alerts")
    .set({ data: JSON.stringify(data), updated_at: now })
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .execute();
  return now;
}

export async function notificationPage(db: DB, userId: string, q: { cursor?: string; limit: number }) {
  const after = decodeCursor(q.cursor, isTimeCursor);
  let query = db.selectFrom("notifications").selectAll().where("user_id", "=", userId);
  if (after) query = query.where(olderThan("created_at", "id", after));
  const rows = await query
    .orderBy("created_at", "desc")
    .orderBy("id", "desc")
    .limit(q.limit + 1)
    .execute();
  const items = rows.slice(0, q.limit).map((n) => ({
    id: n.id,
    type: n.type,
    data: json<Record<string, unknown>>(n.data, {}),
    readAt: n.read_at,
    createdAt: n.created_at,
  }));
  const last = rows.length > q.limit ? rows[q.limit - 1] : null;
  return { items, nextCursor: last ? encodeCursor({ t: last.created_at, id: last.id }) : null };
}

/** Marks the given notifications (or all of them) read; answers how many were unread. */
export async function markNotificationsRead(db: DB, userId: string, ids: string[] | undefined): Promise<number> {
  let update = db
    .updateTable("notifications")
    .set({ read_at: nowIso() })
    .where("user_id", "=", userId)
    .where("read_at", "is", null);
  if (ids) update = update.where("id", "in", ids.length ? ids : [""]);
  const result = await update.executeTakeFirst();
  return Number(result.numUpdatedRows);
}

export async function blockList(db: DB, userId: string) {
  const rows = await db
    .selectFrom("blocks")
    .innerJoin("users", "users.id", "blocks.blocked_user_id")
    .select(["users.id", "users.username", "users.name", "blocks.created_at"])
    .where("blocks.user_id", "=", userId)
    .orderBy("blocks.created_at", "desc")
    .execute();
  return rows.map((r) => ({ userId: r.id, username: r.username, name: r.name, blockedAt: r.created_at }));
}

/** Blocks a user; a block also ends a friendship or friend request between the two. */
export async function block(db: DB, userId: string, targetId: string): Promise<void> {
  await db.transaction().execute(async (trx) => {
    await trx
      .insertInto("blocks")
      .values({ user_id: userId, blocked_user_id: targetId, created_at: nowIso() })
      .onConflict((oc) => oc.doNothing())
      .execute();
    await trx.deleteFrom("friend_links").where("pair_key", "=", pairKey(userId, targetId)).execute();
  });
}

export async function unblock(db: DB, userId: string, targetId: string): Promise<void> {
  await db.deleteFrom("blocks").where("user_id", "=", userId).where("blocked_user_id", "=", targetId).execute();
}

export async function referrerByTag(db: DB, tag: string): Promise<string | null> {
  const row = await db.selectFrom("users").select("id").where("referral_tag", "=", tag).executeTakeFirst();
  return row?.id ?? null;
}

export async function hasReferral(db: DB, userId: string): Promise<boolean> {
  return !!(await db.selectFrom("referrals").select("id").where("referred_user_id", "=", userId).executeTakeFirst());
}

export async function recordReferral(db: DB, userId: string, referrerId: string, tag: string): Promise<void> {
  await db.transaction().execute(async (trx) => {
    await trx
      .insertInto("referrals")
      .values({ id: newId(), referrer_id: referrerId, referred_user_id: userId, tag, created_at: nowIso() })
      .execute();
    await trx.updateTable("users").set({ referred_by: referrerId }).where("id", "=", userId).execute();
  });
}

export async function referralsOf(db: DB, userId: string) {
  const rows = await db
    .selectFrom("referrals")
    .innerJoin("users", "users.id", "referrals.referred_user_id")
    .select(["users.username", "referrals.created_at"])
    .where("referrals.referrer_id", "=", userId)
    .orderBy("referrals.created_at", "desc")
    .execute();
  return rows.map((r) => ({ username: r.username, createdAt: r.created_at }));
}

const exportView = (e: {
  id: string;
  status: string;
  created_at: string;
  ready_at: string | null;
  size: number | null;
}) => ({
  id: e.id,
  status: e.status,
  createdAt: e.created_at,
  readyAt: e.ready_at,
  size: e.size,
  url: `/v1/me/exports/${e.id}/download`,
});

export async function recordExport(
  db: DB,
  row: { id: string; user_id: string; file_name: string; size: number; created_at: string; ready_at: string },
) {
  const values = { ...row, status: "ready" };
  await db.insertInto("exports").values(values).execute();
  return exportView(values);
}

export async function exportsOf(db: DB, userId: string) {
  const rows = await db
    .selectFrom("exports")
    .selectAll()
    .where("user_id", "=", userId)
    .orderBy("created_at", "desc")
    .execute();
  return rows.map(exportView);
}

export async function findExport(db: DB, userId: string, id: string) {
  return db.selectFrom("exports").selectAll().where("id", "=", id).where("user_id", "=", userId).executeTakeFirst();
}

/** Everything the server keeps about a user, for the data export. */
export async function exportData(db: DB, userId: string) {
  const user = await db.selectFrom("users").selectAll().where("id", "=", userId).executeTakeFirstOrThrow();
  const owned = async (table: OwnedRecordTableName) =>
    (await db.selectFrom(table).selectAll().where("user_id", "=", userId).execute()).map((r) => ({
      id: r.id,
      ...json<object>(r.data, {}),
      createdAt: r.created_at,
    }));
  const settings = await db.selectFrom("user_settings").selectAll().where("user_id", "=", userId).execute();
  return {
    exportedAt: nowIso(),
    account: { ...(await meRecord(db, user)) },
    settings: Object.fromEntries(settings.map((s) => [s.kind, json(s.value, null)])),
    addresses: await owned("addresses"),
    paymentMethods: await owned("payment_methods"),
    meetupSpots: await owned("meetup_spots"),
    alerts: await owned("alerts"),
    copies: await db.selectFrom("copies").selectAll().where("user_id", "=", userId).execute(),
    disposals: await db.selectFrom("disposals").selectAll().where("user_id", "=", userId).execute(),
  };
}

/** Schedules the account's deletion and signs out every other device, keeping this session. */
export async function scheduleDeletion(db: DB, user: UserTable, at: string, keepSessionId: string): Promise<void> {
  await db.transaction().execute(async (trx) => {
    await trx
      .updateTable("users")
      .set({ deletion_scheduled_at: at, updated_at: nowIso() })
      .where("id", "=", user.id)
      .execute();
    await trx.deleteFrom("sessions").where("user_id", "=", user.id).where("id", "!=", keepSessionId).execute();
  });
  forgetSessions(db, user.id);
}

export async function cancelDeletion(db: DB, userId: string): Promise<void> {
  await db
    .updateTable("users")
    .set({ deletion_scheduled_at: null, updated_at: nowIso() })
    .where("id", "=", userId)
    .execute();
}
