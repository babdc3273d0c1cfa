import type { DealRecord } from "@quorvel/domain";
import type { Kysely, Transaction } from "kysely";
import type { Database, DealMergeTable, DealTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { newId } from "../../http/util";
import { actionsFor, handedOver, moneyMoved, notAllowed, type Outcome } from "../deals/machine";
import { dealLines, type Deals } from "../deals/service";
import { eventOnly } from "../deals/side-steps";
import { circumstancesOf, combineCandidates, partyDeal, roleOf, stateOf } from "../deals/views";

type Trx = Transaction<Database>;

const stillCombinable = (row: DealTable) => {
  const f = stateOf(row).flow;
  return row.status === "confirmed" && !handedOver(f) && !moneyMoved(f);
};

/**
 * Combining a buyer's later deal into an earlier open one with the same seller: one parcel,
 * one payment, one rating. The buyer asks, the seller accepts or declines, the buyer may take
 * the request back. Accepting moves the later deal's lines into the earlier one, with their
 * copies still reserved, and closes the later deal.
 */
export class DealMerges {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly deals: Deals,
    private readonly clock: () => number = Date.now,
  ) {}

  async candidates(userId: string, dealId: string) {
    const row = await partyDeal(this.db, userId, dealId);
    if (roleOf(row, userId) !== "buyer") return { items: [] };
    const rows = await combineCandidates(this.db, row);
    return {
      items: rows.map((r) => ({
        id: r.id,
        total: { amount: r.total, currency: r.currency },
        payBy: stateOf(r).flow.payBy?.at ?? null,
        createdAt: r.created_at,
      })),
    };
  }

  async request(userId: string, dealId: string, intoDealId: string): Promise<DealRecord> {
    await this.deals.run(async (trx) => {
      const row = await partyDeal(trx, userId, dealId);
      const c = await circumstancesOf(trx, row, userId, this.clock());
      if (!actionsFor(stateOf(row), roleOf(row, userId), c).includes("combine")) {
        if (c.mergeOpen) throw new ApiError(409, "request_open", "there is already an open request between you two");
        throw notAllowed();
      }
      if (!(await combineCandidates(trx, row)).some((r) => r.id === intoDealId)) throw notFound("no such deal");
      await trx
        .insertInto("deal_merges")
        .values({
          id: newId(),
          from_deal_id: dealId,
          into_deal_id: intoDealId,
          requested_by: userId,
          answer_by: row.seller_id,
          status: "open",
          created_at: new Date(this.clock()).toISOString(),
          answered_at: null,
        })
        .execute();
      const note = { userId: row.seller_id, type: "deal_merge_requested", data: { dealId, intoDealId } };
      return { row, stored: await this.deals.notifierStore(trx, [note]) };
    });
    return this.deals.record(userId, dealId);
  }

  private async openMerge(trx: Trx, userId: string, id: string, side: "requested_by" | "answer_by") {
    const merge = await trx
      .selectFrom("deal_merges")
      .selectAll()
      .where("id", "=", id)
      .where((eb) => eb.or([eb("requested_by", "=", userId), eb("answer_by", "=", userId)]))
      .executeTakeFirst();
    if (!merge) throw notFound("no such request");
    if (merge[side] !== userId) throw new ApiError(403, "forbidden", "only the other side can answer this");
    if (merge.status !== "open") throw new ApiError(409, "proposal_not_open", "this request was already answered");
    return merge;
  }

  private async close(trx: Trx, merge: DealMergeTable, status: DealMergeTable["status"]) {
    const done = await trx
      .updateTable("deal_merges")
      .set({ status, answered_at: new Date(this.clock()).toISOString() })
      .where("id", "=", merge.id)
      .where("status", "=", "open")
      .executeTakeFirst();
    if (!done.numUpdatedRows) throw new ApiError(409, "proposal_not_open", "this request was already answered");
  }

  async accept(userId: string, id: string): Promise<DealRecord> {
    let intoId = "";
    await this.deals.run(async (trx) => {
      const merge = await this.openMerge(trx, userId, id, "answer_by");
      const from = await partyDeal(trx, userId, merge.from_deal_id);
      const into = await partyDeal(trx, userId, merge.into_deal_id);
      if (!stillCombinable(from) || !stillCombinable(into)) throw notAllowed();
      await this.close(trx, merge, "accepted");
      intoId = into.id;
      const fromState = stateOf(from);
      const intoState = stateOf(into);
      // The earlier of the two pay-by times holds for the combined deal.
      const payBy =
        intoState.flow.payBy && fromState.flow.payBy && fromState.flow.payBy.at < intoState.flow.payBy.at
          ? fromState.flow.payBy
          : (intoState.flow.payBy ?? fromState.flow.payBy);
      const intoOut = eventOnly(
        intoState,
        "deals_combined",
        { fromDealId: from.id, payBy: payBy?.at ?? null },
        {
          ...intoState.flow,
          payBy,
        },
      );
      const { row: merged, stored } = await this.deals.commit(trx, into, intoOut, userId);
      const moved = await trx
        .updateTable("deals")
        .set({
          lines_json: JSON.stringify([...dealLines(into), ...dealLines(from)]),
          total: Math.round((into.total + from.total) * 100) / 100,
        })
        .where("id", "=", into.id)
        .where("version", "=", merged.version)
        .executeTakeFirst();
      if (!moved.numUpdatedRows) throw new ApiError(409, "conflict", "the deal changed meanwhile; try again");
      // The later deal ends without giving its copies back: they now belong to the combined one.
      const closeOut: Outcome = {
        status: "cancelled",
        deliveryMode: fromState.deliveryMode,
        flow: {
          ...fromState.flow,
          cancelReason: "combined",
          closedAt: new Date(this.clock()).toISOString(),
          payBy: fromState.flow.payBy ? { ...fromState.flow.payBy, state: "closed" } : undefined,
        },
        events: [{ type: "cancelled", payload: { reason: "combined", intoDealId: into.id } }],
      };
      const closed = await this.deals.commit(trx, from, closeOut, userId);
      return { row: merged, stored: [...stored, ...closed.stored] };
    });
    return this.deals.record(userId, intoId);
  }

  async decline(userId: string, id: string): Promise<DealRecord> {
    return this.answer(userId, id, "answer_by", "declined", "deal_merge_declined");
  }

  async cancel(userId: string, id: string): Promise<DealRecord> {
    return this.answer(userId, id, "requested_by", "cancelled", null);
  }

  private async answer(
    userId: string,
    id: string,
    side: "requested_by" | "answer_by",
    status: DealMergeTable["status"],
    notice: string | null,
  ) {
    let dealId = "";
    await this.deals.run(async (trx) => {
      const merge = await this.openMerge(trx, userId, id, side);
      dealId = merge.from_deal_id;
      await this.close(trx, merge, status);
      const row = await partyDeal(trx, userId, merge.from_deal_id);
      const other = side === "answer_by" ? merge.requested_by : merge.answer_by;
      const events = notice ? [{ userId: other, type: notice, data: { dealId } }] : [];
      return { row, stored: await this.deals.notifierStore(trx, events) };
    });
    return this.deals.record(userId, dealId);
  }
}
