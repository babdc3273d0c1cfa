import type { Kysely, Transaction } from "kysely";
import type { Database, OfferTable, SaleClaimTable, SaleTable } from "../../db/schema";
import { json, newId } from "../../http/util";
import { type SaleConfig, toMinor } from "./rules";

// The SQL of sales: the sale row of an offer, its claims and its history.

export type Db = Kysely<Database> | Transaction<Database>;

/** Statuses in which a claim still counts against the per-person limit and the queue. */
export const HELD_STATUSES = ["won", "queued", "turn"] as const;
export const LINE_STATUSES = ["queued", "turn"] as const;

export const saleConfigOf = (offer: OfferTable): SaleConfig => json<SaleConfig>(offer.sale_json, { format: "fixed" });

/** Copies a sale sells: a single offer's copies one by one in Mine, anything else as one lot. */
async function lotsOf(db: Db, offer: OfferTable, config: SaleConfig): Promise<number> {
  if (config.format !== "mine" || offer.kind !== "single") return 1;
  const line = await db
    .selectFrom("offer_lines")
    .select("quantity")
    .where("offer_id", "=", offer.id)
    .orderBy("position")
    .executeTakeFirst();
  return line?.quantity ?? 0;
}

/** A fresh sale row for the offer's sale format as it is stored now. */
export async function freshSale(db: Db, offer: OfferTable, now: string, round = 1): Promise<SaleTable> {
  const config = saleConfigOf(offer);
  const total = await lotsOf(db, offer, config);
  return {
    offer_id: offer.id,
    format: config.format,
    config_json: offer.sale_json,
    phase: "running",
    round,
    ends_at: config.format === "auction" ? new Date(config.endsAt).toISOString() : null,
    remaining: total,
    total,
    leader_claim_id: null,
    current_minor: null,
    bid_count: 0,
    claim_count: 0,
    seq: 0,
    claim_prompt: null,
    created_at: now,
    updated_at: now,
  };
}

export async function saleRow(db: Db, offerId: string): Promise<SaleTable | undefined> {
  return db.selectFrom("sales").selectAll().where("offer_id", "=", offerId).executeTakeFirst();
}

export async function saveSale(db: Db, sale: SaleTable): Promise<void> {
  const { offer_id, ...rest } = sale;
  await db
    .insertInto("sales")
    .values(sale)
    .onConflict((oc) => oc.column("offer_id").doUpdateSet(rest))
    .execute();
}

export async function roundClaims(db: Db, offerId: string, round: number): Promise<SaleClaimTable[]> {
  return db
    .selectFrom("sale_claims")
    .selectAll()
    .where("offer_id", "=", offerId)
    .where("round", "=", round)
    .orderBy("seq")
    .execute();
}

export async function claimById(db: Db, id: string): Promise<SaleClaimTable | undefined> {
  return db.selectFrom("sale_claims").selectAll().where("id", "=", id).executeTakeFirst();
}

export async function insertClaim(db: Db, claim: SaleClaimTable): Promise<void> {
  await db.insertInto("sale_claims").values(claim).execute();
}

export async function updateClaim(db: Db, id: string, set: Partial<SaleClaimTable>): Promise<void> {
  await db.updateTable("sale_claims").set(set).where("id", "=", id).execute();
}

/** Gives the waiting claims positions 1, 2, 3… in the order they arrived (or were ranked). */
export async function renumberLine(db: Db, offerId: string, round: number): Promise<void> {
  const waiting = await db
    .selectFrom("sale_claims")
    .select(["id", "queue_position"])
    .where("offer_id", "=", offerId)
    .where("round", "=", round)
    .where("status", "in", LINE_STATUSES)
    .orderBy("queue_position")
    .orderBy("seq")
    .execute();
  for (const [i, c] of waiting.entries())
    if (c.queue_position !== i + 1) await updateClaim(db, c.id, { queue_position: i + 1 });
}

export async function addEvent(
  db: Db,
  sale: SaleTable,
  event: {
    type: string;
    userId?: string | null;
    kind?: string | null;
    amountMinor?: number | null;
    quantity?: number | null;
  },
  at: string,
): Promise<void> {
  sale.seq += 1;
  await db
    .insertInto("sale_events")
    .values({
      id: newId(),
      offer_id: sale.offer_id,
      seq: sale.seq,
      type: event.type,
      user_id: event.userId ?? null,
      kind: event.kind ?? null,
      amount_minor: event.amountMinor ?? null,
      quantity: event.quantity ?? null,
      created_at: at,
    })
    .execute();
}

export async function saleHistory(db: Db, offerId: string, order: "asc" | "desc", limit: number) {
  return db
    .selectFrom("sale_events")
    .selectAll()
    .where("offer_id", "=", offerId)
    .orderBy("seq", order)
    .limit(limit)
    .execute();
}

/** Whether a deal was paid: once money moved, a win can no longer be undone or marked unpaid. */
export async function dealPaid(db: Db, dealId: string): Promise<boolean> {
  const row = await db
    .selectFrom("deal_events")
    .select("id")
    .where("deal_id", "=", dealId)
    .where("type", "in", ["paid", "payment_received"])
    .executeTakeFirst();
  return !!row;
}

/** The price of one Mine copy in minor units. */
export const minePrice = (offer: OfferTable): number => toMinor(offer.amount);
