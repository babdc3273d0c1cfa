// The steps every sale format shares: a new claim, outbidding the leader, ending a round with
// its winner's deal and the line behind it, turns down the line, and closing early.
import type { OfferTable, SaleClaimTable, UserTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { newId } from "../../http/util";
import { cancelJob, scheduleJob } from "../../jobs/scheduler";
import { awardDeal } from "./award";
import { endKey as saleEndKey } from "./lifecycle";
import { addEvent, renumberLine, roundClaims, saveSale, updateClaim } from "./repository";
import { QUEUE_MAX, toMinor, TURN_WINDOW_MS } from "./rules";
import type { Loaded, SaleStep, TimedConfig, Trx } from "./types";

export const SALE_TURN_JOB = "sale-turn";
export const turnKey = (claimId: string) => `${SALE_TURN_JOB}:${claimId}`;

export function newClaim(l: Loaded, user: UserTable, fields: Partial<SaleClaimTable>, now: number): SaleClaimTable {
  const at = new Date(now).toISOString();
  l.sale.seq += 1;
  return {
    id: newId(),
    offer_id: l.offer.id,
    user_id: user.id,
    round: l.sale.round,
    seq: l.sale.seq,
    kind: "mine",
    status: "active",
    quantity: 1,
    amount_minor: 0,
    queue_position: null,
    turn_until: null,
    pay_by: null,
    deal_id: null,
    created_at: at,
    updated_at: at,
    ...fields,
  };
}

/** The previous leader hears that someone went higher. */
export async function outbid(trx: Trx, step: SaleStep, l: Loaded, leader: SaleClaimTable | null, by: SaleClaimTable) {
  if (!leader) return;
  leader.status = "outbid";
  await updateClaim(trx, leader.id, { status: "outbid", updated_at: by.created_at });
  if (leader.user_id !== by.user_id)
    step.events.push({
      userId: leader.user_id,
      type: "sale_outbid",
      data: about(l, { amountMinor: by.amount_minor }),
    });
}

/**
 * Ends the round: the leading claim wins and becomes a deal, the best claims of the others
 * wait in line in case the winner does not pay, and everyone who took part hears how it went.
 */
export async function finishRound(trx: Trx, step: SaleStep, l: Loaded): Promise<void> {
  const config = l.config as TimedConfig;
  const now = step.now;
  const at = new Date(now).toISOString();
  l.sale.phase = "ended";
  l.sale.updated_at = at;
  await cancelJob(trx, saleEndKey(l.offer.id));
  step.offers.add(l.offer.id);
  let winner = l.claims.find((c) => c.id === l.sale.leader_claim_id) ?? null;
  const reserve = config.format === "auction" && config.reservePrice ? toMinor(config.reservePrice) : null;
  if (winner && reserve !== null && winner.amount_minor < reserve) winner = null;
  if (winner) {
    try {
      const { dealId, payBy } = await awardDeal(trx, l.offer, winner, 1, config.payWithinHours, now);
      Object.assign(winner, { status: "won", deal_id: dealId, pay_by: payBy, updated_at: at });
      await updateClaim(trx, winner.id, { status: "won", deal_id: dealId, pay_by: payBy, updated_at: at });
      await addEvent(
        trx,
        l.sale,
        { type: "won", userId: winner.user_id, kind: winner.kind, amountMinor: winner.amount_minor },
        at,
      );
      step.events.push({
        userId: winner.user_id,
        type: "sale_won",
        data: about(l, { dealId, amountMinor: winner.amount_minor, payBy }),
      });
    } catch (err) {
      // The seller's copies went elsewhere meanwhile: the round ends without a sale.
      if (!(err instanceof ApiError && err.code === "copy_unavailable")) throw err;
      await updateClaim(trx, winner.id, { status: "cancelled", updated_at: at });
      winner.status = "cancelled";
      winner = null;
    }
  }
  // The others' best claims, highest first, make the line behind the winner.
  const best = new Map<string, SaleClaimTable>();
  for (const c of [...l.claims].sort((a, b) => b.amount_minor - a.amount_minor || a.seq - b.seq))
    if (
      c.id !== winner?.id &&
      c.user_id !== winner?.user_id &&
      (c.status === "outbid" || c.status === "active") &&
      !best.has(c.user_id)
    )
      best.set(c.user_id, c);
  let position = 0;
  for (const c of l.claims) {
    if (c.id === winner?.id || !(c.status === "outbid" || c.status === "active")) continue;
    const inLine = winner !== null && best.get(c.user_id) === c && position < QUEUE_MAX;
    if (inLine) position += 1;
    c.status = inLine ? "queued" : "lost";
    await updateClaim(trx, c.id, { status: c.status, queue_position: inLine ? position : null, updated_at: at });
  }
  const losers = new Set(l.claims.filter((c) => c.user_id !== winner?.user_id).map((c) => c.user_id));
  for (const userId of losers) step.events.push({ userId, type: "sale_lost", data: about(l, {}) });
  step.events.push({
    userId: l.offer.user_id,
    type: "sale_ended",
    data: about(l, { amountMinor: winner?.amount_minor ?? null, sold: winner !== null }),
  });
  for (const c of l.claims) step.users.add(c.user_id);
  await addEvent(trx, l.sale, { type: "ended" }, at);
  await setOfferStatus(trx, l.offer, winner ? "sold" : "closed", at);
}

export async function setOfferStatus(trx: Trx, offer: OfferTable, status: "sold" | "closed" | "active", at: string) {
  await trx
    .updateTable("offers")
    .set({
      status,
      updated_at: at,
      sold_at: status === "sold" ? at : null,
      closed_at: status === "active" ? null : (offer.closed_at ?? at),
    })
    .where("id", "=", offer.id)
    .where("status", "in", ["active", "closed", "sold"])
    .execute();
  offer.status = status;
}

/** Gives the first in line their turn, when something is free for them. */
export async function offerTurn(trx: Trx, step: SaleStep, l: Loaded): Promise<void> {
  if (
    l.config.format === "mine"
      ? l.sale.remaining === 0
      : l.claims.some((c) => c.status === "won" || c.status === "turn")
  )
    return;
  if (l.claims.some((c) => c.status === "turn")) return;
  const next = l.claims
    .filter((c) => c.status === "queued")
    .sort((a, b) => (a.queue_position ?? 0) - (b.queue_position ?? 0))[0];
  if (!next) {
    if (l.config.format !== "mine" && l.offer.status === "sold")
      await setOfferStatus(trx, l.offer, "closed", new Date(step.now).toISOString());
    return;
  }
  const until = new Date(step.now + TURN_WINDOW_MS).toISOString();
  next.status = "turn";
  next.turn_until = until;
  await updateClaim(trx, next.id, {
    status: "turn",
    turn_until: until,
    updated_at: new Date(step.now).toISOString(),
  });
  await scheduleJob(trx, {
    kind: SALE_TURN_JOB,
    key: turnKey(next.id),
    runAt: new Date(until).toISOString(),
    payload: { claimId: next.id },
  });
  await addEvent(
    trx,
    l.sale,
    { type: "turn_offered", userId: next.user_id, kind: next.kind, amountMinor: next.amount_minor },
    new Date(step.now).toISOString(),
  );
  step.events.push({
    userId: next.user_id,
    type: "sale_turn",
    data: about(l, { claimId: next.id, turnUntil: until }),
  });
  step.users.add(next.user_id);
}

export async function leaveTurn(trx: Trx, step: SaleStep, l: Loaded, claim: SaleClaimTable, status: "passed" | "lost") {
  const at = new Date(step.now).toISOString();
  claim.status = status;
  await updateClaim(trx, claim.id, { status, queue_position: null, turn_until: null, updated_at: at });
  await cancelJob(trx, turnKey(claim.id));
  await renumberLine(trx, l.offer.id, l.sale.round);
  await addEvent(
    trx,
    l.sale,
    { type: status === "passed" ? "passed" : "turn_expired", userId: claim.user_id, kind: claim.kind },
    at,
  );
  step.offers.add(l.offer.id);
  step.users.add(claim.user_id);
  l.claims = await roundClaims(trx, l.offer.id, l.sale.round);
  await offerTurn(trx, step, l);
  await saveSale(trx, l.sale);
}

export async function closeRound(trx: Trx, step: SaleStep, l: Loaded, reason: string | null) {
  const at = new Date(step.now).toISOString();
  for (const c of l.claims) {
    if (!["active", "outbid", "queued", "turn"].includes(c.status)) continue;
    c.status = "cancelled";
    await updateClaim(trx, c.id, { status: "cancelled", queue_position: null, turn_until: null, updated_at: at });
    await cancelJob(trx, turnKey(c.id));
  }
  for (const userId of new Set(l.claims.map((c) => c.user_id)))
    step.events.push({ userId, type: "sale_closed", data: about(l, { reason }) });
  for (const c of l.claims) step.users.add(c.user_id);
  l.sale.phase = "closed";
  l.sale.updated_at = at;
  await cancelJob(trx, saleEndKey(l.offer.id));
  await addEvent(trx, l.sale, { type: "closed", userId: l.offer.user_id }, at);
  await trx
    .updateTable("offers")
    .set({ status: "closed", close_reason: reason, closed_at: at, updated_at: at })
    .where("id", "=", l.offer.id)
    .where("status", "=", "active")
    .execute();
  step.offers.add(l.offer.id);
}

export function about(l: Loaded, extra: Record<string, unknown>) {
  return { offerId: l.offer.id, title: l.offer.title, format: l.sale.format, currency: l.offer.currency, ...extra };
}
