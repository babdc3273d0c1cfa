import type { Kysely, Transaction } from "kysely";
import type { Database, DealTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { scheduleJob } from "../../jobs/scheduler";

type Db = Kysely<Database> | Transaction<Database>;

/** One line of a deal or a proposal: which copy of which offer, how many, at what price. */
export interface DealLine {
  offerId: string;
  copyId: string;
  itemId: string;
  title: string;
  quantity: number;
  /** The price of one copy (single offers) or of the whole bundle. */
  unitPrice: number;
}

/** Statuses in which a deal still holds its copies and its offer. */
export const OPEN_DEAL_STATUSES = ["pending", "confirmed"] as const;

/**
 * Creates a deal in its first state, `pending` (waiting for confirmation), with the copies it
 * sells reserved so that no other deal can promise them as well. Runs inside the caller's
 * transaction; a copy that is no longer free fails the whole deal with `copy_unavailable`.
 * Every path that turns an accepted proposal, claim or bid into a deal goes through here.
 */
export async function createDeal(
  trx: Transaction<Database>,
  deal: {
    proposalId: string | null;
    offerId: string | null;
    sellerId: string;
    buyerId: string;
    deliveryMode: string | null;
    total: number;
    currency: string;
    lines: DealLine[];
    requestedAt: string;
    /** The deadline for the buyer's payment, for deals won in a sale format. */
    payBy?: string;
  },
): Promise<DealTable> {
  for (const line of deal.lines) {
    const reserved = await trx
      .updateTable("copies")
      .set((eb) => ({ reserved_quantity: eb("reserved_quantity", "+", line.quantity) }))
      .where("id", "=", line.copyId)
      .where("user_id", "=", deal.sellerId)
      .where((eb) => eb(eb("quantity", "-", eb.ref("reserved_quantity")), ">=", line.quantity))
      .executeTakeFirst();
    if (!reserved.numUpdatedRows)
      throw new ApiError(409, "copy_unavailable", "a copy of this deal is no longer available", {
        offerId: line.offerId,
        copyId: line.copyId,
      });
  }
  const now = nowIso();
  // The side that did not make the last move confirms: the sender of an accepted proposal,
  // else the buyer (who won or claimed it).
  const proposal = deal.proposalId
    ? await trx.selectFrom("proposals").select("from_user_id").where("id", "=", deal.proposalId).executeTakeFirst()
    : undefined;
  const confirmBy = proposal && proposal.from_user_id === deal.sellerId ? "seller" : "buyer";
  const row: DealTable = {
    id: newId(),
    proposal_id: deal.proposalId,
    offer_id: deal.offerId,
    seller_id: deal.sellerId,
    buyer_id: deal.buyerId,
    status: "pending",
    delivery_mode: deal.deliveryMode,
    total: deal.total,
    currency: deal.currency,
    lines_json: JSON.stringify(deal.lines),
    created_at: now,
    updated_at: now,
    confirm_by: confirmBy,
    flow_json: JSON.stringify(deal.payBy ? { payBy: { at: deal.payBy, state: "open" } } : {}),
    version: 0,
    closed_at: null,
  };
  await trx.insertInto("deals").values(row).execute();
  if (deal.payBy) await scheduleJob(trx, payByJob(row.id, deal.payBy));
  await trx
    .insertInto("deal_events")
    .values({
      id: newId(),
      deal_id: row.id,
      type: "requested",
      actor_id: deal.buyerId,
      payload: "{}",
      created_at: deal.requestedAt,
    })
    .execute();
  return row;
}

export async function hasOpenDeal(db: Db, offerId: string): Promise<boolean> {
  const row = await db
    .selectFrom("deals")
    .select("id")
    .where("offer_id", "=", offerId)
    .where("status", "in", OPEN_DEAL_STATUSES)
    .executeTakeFirst();
  return !!row;
}

/** A deal as its two sides read it right after it was created. */
export function dealView(row: DealTable, viewerId: string) {
  const seller = row.seller_id === viewerId;
  return {
    id: row.id,
    proposalId: row.proposal_id,
    offerId: row.offer_id,
    status: row.status as "pending" | "confirmed" | "completed" | "cancelled",
    role: seller ? ("seller" as const) : ("buyer" as const),
    counterpartId: seller ? row.buyer_id : row.seller_id,
    deliveryMode: row.delivery_mode as "shipping" | "meetup" | null,
    total: { amount: row.total, currency: row.currency },
    lines: json<DealLine[]>(row.lines_json, []),
    createdAt: row.created_at,
  };
}

export const PAY_BY_JOB = "deal.pay_by";
export const AUTO_COMPLETE_JOB = "deal.auto_complete";
export const payByJob = (dealId: string, runAt: string) => ({
  key: `${PAY_BY_JOB}:${dealId}`,
  kind: PAY_BY_JOB,
  runAt,
  payload: { dealId },
});
export const autoCompleteJob = (dealId: string, runAt: string) => ({
  key: `${AUTO_COMPLETE_JOB}:${dealId}`,
  kind: AUTO_COMPLETE_JOB,
  runAt,
  payload: { dealId },
});
export const REMINDER_JOB = "deal.reminder";
/** A reminder of a deal: `meetup` two hours before the meetup, `arrival` before the automatic completion. */
export const reminderJob = (dealId: string, kind: "meetup" | "arrival", runAt: string, at: string) => ({
  key: `${REMINDER_JOB}:${kind}:${dealId}`,
  kind: REMINDER_JOB,
  runAt,
  payload: { dealId, kind, at },
});
