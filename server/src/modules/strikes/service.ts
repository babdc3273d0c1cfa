import type { Kysely, Transaction } from "kysely";
import type { Database, StrikeTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import type { NotificationEvent } from "../notifications/service";
import type { StrikeRecord } from "@quorvel/domain";

type Db = Kysely<Database> | Transaction<Database>;

/** A strike counts for this long. */
export const STRIKE_TTL_MS = 90 * 24 * 60 * 60 * 1000;
/** With this many active strikes a user can no longer request deals until one lapses. */
export const STRIKE_LIMIT = 3;

/** Why a strike is given: a no-show at a meetup, a deal one side cancelled alone, or a win not paid in time. */
export type StrikeReason = "no_show" | "deal_cancelled" | "no_payment";

const isActive = (s: StrikeTable, now: string) => s.reversed_at === null && s.expires_at > now;

/**
 * Gives a strike inside the caller's transaction and answers the notification to store with
 * it. The deal steps that decide a no-show or a one-sided cancellation call this.
 */
export async function giveStrike(
  trx: Db,
  userId: string,
  reason: StrikeReason,
  dealId: string | null,
): Promise<NotificationEvent> {
  const now = Date.now();
  const id = newId();
  await trx
    .insertInto("strikes")
    .values({
      id,
      user_id: userId,
      reason,
      deal_id: dealId,
      created_at: new Date(now).toISOString(),
      expires_at: new Date(now + STRIKE_TTL_MS).toISOString(),
      reversed_at: null,
      appeal_text: null,
      appealed_at: null,
      appeal_decision: null,
      appeal_note: null,
      decided_at: null,
    })
    .execute();
  return { userId, type: "sale_strike", data: { strikeId: id, reason, dealId } };
}

export async function activeStrikeCount(db: Db, userId: string): Promise<number> {
  const r = await db
    .selectFrom("strikes")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("user_id", "=", userId)
    .where("reversed_at", "is", null)
    .where("expires_at", ">", nowIso())
    .executeTakeFirstOrThrow();
  return Number(r.n);
}

/** Refuses a trading step while the user has too many active strikes. */
export async function assertTradingAllowed(db: Db, userId: string): Promise<void> {
  const active = await activeStrikeCount(db, userId);
  if (active >= STRIKE_LIMIT)
    throw new ApiError(403, "trading_paused", "trading is paused on your account while strikes count", {
      activeStrikes: active,
      limit: STRIKE_LIMIT,
    });
}

function strikeView(s: StrikeTable, now: string): StrikeRecord {
  return {
    id: s.id,
    reason: s.reason,
    dealId: s.deal_id,
    createdAt: s.created_at,
    expiresAt: s.expires_at,
    active: isActive(s, now),
    appeal:
      s.appeal_text && s.appealed_at
        ? {
            text: s.appeal_text,
            at: s.appealed_at,
            decision: s.appeal_decision as "uphold" | "reverse" | null,
            note: s.appeal_note,
            decidedAt: s.decided_at,
          }
        : null,
  };
}

export async function strikeList(db: Db, userId: string) {
  const rows = await db
    .selectFrom("strikes")
    .selectAll()
    .where("user_id", "=", userId)
    .orderBy("created_at", "desc")
    .limit(200)
    .execute();
  const now = nowIso();
  const items = rows.map((r) => strikeView(r, now));
  const activeCount = items.filter((s) => s.active).length;
  return { items, activeCount, limit: STRIKE_LIMIT, tradingPaused: activeCount >= STRIKE_LIMIT };
}

/** One appeal per strike, while the strike still counts; staff decide it. */
export async function appealStrike(db: Db, userId: string, id: string, text: string): Promise<StrikeRecord> {
  const row = await db
    .selectFrom("strikes")
    .selectAll()
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row) throw notFound("no such strike");
  const now = nowIso();
  if (!isActive(row, now)) throw new ApiError(409, "strike_not_active", "this strike no longer counts");
  if (row.appealed_at) throw new ApiError(409, "appeal_exists", "you already appealed this strike");
  const done = await db
    .updateTable("strikes")
    .set({ appeal_text: text, appealed_at: now })
    .where("id", "=", id)
    .where("appealed_at", "is", null)
    .executeTakeFirst();
  if (!done.numUpdatedRows) throw new ApiError(409, "appeal_exists", "you already appealed this strike");
  return strikeView({ ...row, appeal_text: text, appealed_at: now }, now);
}
