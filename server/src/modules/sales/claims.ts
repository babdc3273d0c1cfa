// Claims on a Mine sale (copies now, the rest in line) and on Dibs · Steal · Buyout tiers.
import type { SaleClaimTable, UserTable } from "../../db/schema";
import { scheduleJob } from "../../jobs/scheduler";
import { awardDeal } from "./award";
import { endKey as saleEndKey, SALE_END_JOB } from "./lifecycle";
import { addEvent, insertClaim, LINE_STATUSES, minePrice } from "./repository";
import { judgeTier, planMineClaim, type SaleConfig, type Tier, tierPrice } from "./rules";
import type { ClaimInput, Loaded, SaleStep, Trx } from "./types";
import { heldBy } from "./view";
import { about, finishRound, newClaim, outbid } from "./rounds";

export async function claimMine(
  trx: Trx,
  step: SaleStep,
  l: Loaded,
  config: Extract<SaleConfig, { format: "mine" }>,
  user: UserTable,
  input: ClaimInput,
): Promise<SaleClaimTable> {
  const now = step.now;
  const line = l.claims.filter((c) => (LINE_STATUSES as readonly string[]).includes(c.status));
  const plan = planMineClaim({
    quantity: input.quantity,
    queueForRest: input.queueForRest,
    remaining: l.sale.remaining,
    held: heldBy(l.claims, user.id),
    maxPerPerson: config.maxPerPerson ?? null,
    queueLength: line.length,
    alreadyQueued: line.some((c) => c.user_id === user.id),
  });
  const price = minePrice(l.offer);
  let first: SaleClaimTable | null = null;
  if (plan.now > 0) {
    const won = newClaim(l, user, { status: "won", quantity: plan.now, amount_minor: price * plan.now }, now);
    const { dealId, payBy } = await awardDeal(trx, l.offer, won, plan.now, config.payWithinHours, now);
    won.deal_id = dealId;
    won.pay_by = payBy;
    await insertClaim(trx, won);
    l.sale.remaining -= plan.now;
    await addEvent(
      trx,
      l.sale,
      { type: "claimed", userId: user.id, kind: "mine", amountMinor: won.amount_minor, quantity: plan.now },
      won.created_at,
    );
    step.events.push(
      { userId: user.id, type: "sale_won", data: about(l, { dealId, amountMinor: won.amount_minor, payBy }) },
      {
        userId: l.offer.user_id,
        type: "sale_claimed",
        data: about(l, { by: user.username, quantity: plan.now }),
      },
    );
    first = won;
  }
  if (plan.queued > 0) {
    const queued = newClaim(
      l,
      user,
      { status: "queued", quantity: plan.queued, amount_minor: price * plan.queued, queue_position: line.length + 1 },
      now,
    );
    await insertClaim(trx, queued);
    await addEvent(
      trx,
      l.sale,
      { type: "queued", userId: user.id, kind: "mine", quantity: plan.queued },
      queued.created_at,
    );
    first ??= queued;
  }
  step.users.add(user.id);
  return first as SaleClaimTable;
}

export async function claimTier(
  trx: Trx,
  step: SaleStep,
  l: Loaded,
  config: Extract<SaleConfig, { format: "dsb" }>,
  user: UserTable,
  tier: Tier,
): Promise<SaleClaimTable> {
  const now = step.now;
  const leader = l.claims.find((c) => c.id === l.sale.leader_claim_id) ?? null;
  const endsAt = l.sale.ends_at ? Date.parse(l.sale.ends_at) : null;
  const judged = judgeTier((leader?.kind as Tier | undefined) ?? null, tier, endsAt, config.timerHours, now);
  const claim = newClaim(l, user, { kind: tier, amount_minor: tierPrice(config, tier) }, now);
  await insertClaim(trx, claim);
  await outbid(trx, step, l, leader, claim);
  l.sale.leader_claim_id = claim.id;
  l.sale.current_minor = claim.amount_minor;
  l.sale.ends_at = new Date(judged.endsAt).toISOString();
  l.claims.push(claim);
  await addEvent(
    trx,
    l.sale,
    { type: "claimed", userId: user.id, kind: tier, amountMinor: claim.amount_minor },
    claim.created_at,
  );
  step.users.add(user.id);
  if (judged.endsNow) await finishRound(trx, step, l);
  else if (endsAt === null)
    await scheduleJob(trx, {
      kind: SALE_END_JOB,
      key: saleEndKey(l.offer.id),
      runAt: new Date(judged.endsAt).toISOString(),
      payload: { offerId: l.offer.id },
    });
  return claim;
}
