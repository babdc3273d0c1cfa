import type { Transaction } from "kysely";
import type { Database, OfferTable, SaleClaimTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { newId } from "../../http/util";
import { createDeal, type DealLine } from "../deals/repository";
import { offerLines } from "../offers/service";
import { dealPaid } from "./repository";
import { fromMinor } from "./rules";

// A won claim or bid becomes a deal with a pay-by time; a win that is undone or not paid
// gives its copies back. Both run inside the sale's transaction.

/**
 * Hands a win to the deals: the copies are reserved and the deal starts as requested, through
 * the one path every deal is created by. A Mine win takes `quantity` copies of a single
 * offer; any other win takes the offer's whole lot for the winning amount.
 */
export async function awardDeal(
  trx: Transaction<Database>,
  offer: OfferTable,
  claim: SaleClaimTable,
  quantity: number,
  payWithinHours: number,
  now: number,
): Promise<{ dealId: string; payBy: string }> {
  const rows = await offerLines(trx, offer.id);
  const perCopy = claim.kind === "mine" && offer.kind === "single";
  const lines: DealLine[] = (perCopy ? rows.slice(0, 1) : rows).map((l, i) => ({
    offerId: offer.id,
    copyId: l.copy_id,
    itemId: l.item_id,
    title: offer.title,
    quantity: perCopy ? quantity : l.quantity,
    unitPrice: perCopy ? offer.amount : i === 0 ? fromMinor(claim.amount_minor) : 0,
  }));
  const at = new Date(now).toISOString();
  const deal = await createDeal(trx, {
    proposalId: null,
    offerId: offer.id,
    sellerId: offer.user_id,
    buyerId: claim.user_id,
    deliveryMode: null,
    total: fromMinor(claim.amount_minor),
    currency: offer.currency,
    lines,
    requestedAt: at,
  });
  const payBy = new Date(now + payWithinHours * 3_600_000).toISOString();
  await trx
    .insertInto("deal_events")
    .values({
      id: newId(),
      deal_id: deal.id,
      type: "win_started",
      actor_id: null,
      payload: JSON.stringify({
        itemName: offer.title,
        saleKind: claim.kind,
        amount: fromMinor(claim.amount_minor),
        currency: offer.currency,
        payBy,
      }),
      created_at: at,
    })
    .execute();
  return { dealId: deal.id, payBy };
}

/**
 * Cancels the deal of a win that was undone or not paid, and gives its reserved copies back.
 * A paid deal is never cancelled this way.
 */
export async function cancelWinDeal(
  trx: Transaction<Database>,
  dealId: string,
  reason: "withdrawn" | "no_payment",
  now: number,
): Promise<void> {
  if (await dealPaid(trx, dealId)) throw new ApiError(409, "already_paid", "already_paid");
  const deal = await trx.selectFrom("deals").selectAll().where("id", "=", dealId).executeTakeFirst();
  if (!deal) return;
  const done = await trx
    .updateTable("deals")
    .set({ status: "cancelled", updated_at: new Date(now).toISOString() })
    .where("id", "=", dealId)
    .where("status", "in", ["pending", "confirmed"])
    .executeTakeFirst();
  if (!done.numUpdatedRows) return;
  const lines = JSON.parse(deal.lines_json) as DealLine[];
  for (const line of lines)
    await trx
      .updateTable("copies")
      .set((eb) => ({ reserved_quantity: eb("reserved_quantity", "-", line.quantity) }))
      .where("id", "=", line.copyId)
      .where("reserved_quantity", ">=", line.quantity)
      .execute();
  const at = new Date(now).toISOString();
  const events = reason === "no_payment" ? ["no_payment", "cancelled"] : ["cancelled"];
  for (const type of events)
    await trx
      .insertInto("deal_events")
      .values({
        id: newId(),
        deal_id: dealId,
        type,
        actor_id: null,
        payload: JSON.stringify({ reason }),
        created_at: at,
      })
      .execute();
}
