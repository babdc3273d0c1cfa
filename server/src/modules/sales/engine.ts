import type { Kysely } from "kysely";
import type { Database, SaleClaimTable, UserTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import type { EventBus } from "../realtime/bus";
import type { AppContext } from "../../context";
import { Notifier } from "../notifications/service";
import { blockedBetween } from "../conversations/service";
import { visibleOffer } from "../offers/service";
import { giveStrike } from "../strikes/service";
import { cancelJob, type Scheduler, scheduleJob } from "../../jobs/scheduler";
import type { BidInput, ClaimAnswer, ClaimInput, Loaded, SaleStep, TimedConfig, Trx } from "./types";
import { claimMine, claimTier } from "./claims";
import {
  about,
  closeRound,
  finishRound,
  leaveTurn,
  newClaim,
  offerTurn,
  outbid,
  SALE_TURN_JOB,
  setOfferStatus,
  turnKey,
} from "./rounds";
import { awardDeal, cancelWinDeal } from "./award";
import { KeyedSerial } from "./serial";
import { endKey as saleEndKey, SALE_END_JOB } from "./lifecycle";
import {
  addEvent,
  claimById,
  freshSale,
  insertClaim,
  minePrice,
  renumberLine,
  roundClaims,
  saleConfigOf,
  saleRow,
  saveSale,
  updateClaim,
} from "./repository";
import { judgeBid, judgeBuyNow, refuse, toMinor, isWholeCents, UNDO_WINDOW_MS } from "./rules";
import { claimView, eligibility, phaseOf, saleView } from "./view";

/**
 * Runs every sale: Mine queues, Dibs · Steal · Buyout tiers and auctions. Each change of one
 * offer's sale runs alone (in arrival order) inside one transaction, so that the minimum bid,
 * the tiers and the stock left are judged against the state the previous change left. Ends
 * and turns run as scheduled jobs, which survive a restart of the server.
 */
export class SaleEngine {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly notifier: Notifier,
    private readonly bus: EventBus,
    private readonly clock: () => number = Date.now,
  ) {}

  private readonly serial = new KeyedSerial();

  newStep(): SaleStep {
    return { now: this.clock(), events: [], stored: [], offers: new Set(), users: new Set() };
  }

  /** Runs `work` for one offer after the changes that arrived before it. */
  serialized<T>(offerId: string, work: () => Promise<T>): Promise<T> {
    return this.serial.run(offerId, work);
  }

  /** A change in its own transaction, serialized per offer, announced once committed. */
  async transact<T>(offerId: string, work: (trx: Trx, step: SaleStep) => Promise<T>): Promise<T> {
    const step = this.newStep();
    const result = await this.serialized(offerId, async () => {
      step.now = this.clock();
      return this.db.transaction().execute(async (trx) => {
        const value = await work(trx, step);
        await this.store(trx, step);
        return value;
      });
    });
    await this.announce(step);
    return result;
  }

  /** Stores the step's notifications in its transaction; call last inside it. */
  async store(trx: Trx, step: SaleStep): Promise<void> {
    step.stored = await this.notifier.store(trx, step.events);
  }

  /** Sends what a committed step stored, and tells everyone looking at its offers to read again. */
  async announce(step: SaleStep): Promise<void> {
    await this.notifier.push(step.stored);
    for (const offerId of step.offers) {
      const users = new Set([...this.bus.watchersOf(offerId), ...step.users]);
      for (const userId of users) {
        this.bus.publish(userId, "offer.mine", { offerId });
        this.bus.publish(userId, "offer.history", { offerId });
      }
    }
  }

  // -------------------------------------------------------------------------------------
  // Reading

  /** The sale of an offer, started on first use for offers listed before sales were kept. */
  async load(trx: Kysely<Database> | Trx, offerId: string, viewerId: string | null): Promise<Loaded | null> {
    const offer = await visibleOffer(trx, offerId, viewerId);
    const config = saleConfigOf(offer);
    if (config.format === "fixed") return null;
    let sale = await saleRow(trx, offerId);
    if (!sale) {
      sale = await freshSale(trx, offer, new Date(this.clock()).toISOString());
      await saveSale(trx, sale);
    }
    return { offer, config, sale, claims: await roundClaims(trx, offerId, sale.round) };
  }

  async view(offerId: string, viewer: UserTable | null) {
    const offer = await visibleOffer(this.db, offerId, viewer?.id ?? null);
    const loaded = await this.load(this.db, offerId, viewer?.id ?? null);
    return saleView(this.db, offer, loaded?.sale ?? null, loaded?.claims ?? [], viewer, this.clock());
  }

  private async answer(trx: Trx, l: Loaded, viewer: UserTable, claim: SaleClaimTable | null, now: number) {
    const claims = await roundClaims(trx, l.offer.id, l.sale.round);
    const fresh = claim ? (claims.find((c) => c.id === claim.id) ?? claim) : null;
    return {
      sale: await saleView(trx, l.offer, l.sale, claims, viewer, now),
      claim: fresh ? claimView(fresh) : null,
    };
  }

  // -------------------------------------------------------------------------------------
  // Claims and bids

  private async mustTakePart(trx: Trx, l: Loaded, user: UserTable, now: number): Promise<void> {
    const phase = phaseOf(l.offer, l.sale, now);
    if (phase === "ended") throw refuse("round_ended");
    const { reason, details } = await eligibility(trx, l.offer, l.config, phase, user);
    if (reason) throw refuse(reason, details ?? undefined);
    if (await blockedBetween(trx as never, user.id, l.offer.user_id)) throw refuse("blocked");
  }

  private async loadForWrite(trx: Trx, offerId: string, user: UserTable): Promise<Loaded> {
    const l = await this.load(trx, offerId, user.id);
    // A fixed-price offer has no sale to claim in; it takes deal requests instead.
    if (!l) throw notFound("no such sale");
    return l;
  }

  /** A claim on a Mine or Dibs · Steal · Buyout sale. */
  async claim(trx: Trx, step: SaleStep, user: UserTable, offerId: string, input: ClaimInput): Promise<ClaimAnswer> {
    const now = step.now;
    const l = await this.loadForWrite(trx, offerId, user);
    if (l.config.format === "auction") throw refuse("offer_format");
    await this.mustTakePart(trx, l, user, now);
    step.offers.add(offerId);
    let claim: SaleClaimTable;
    if (l.config.format === "mine") claim = await claimMine(trx, step, l, l.config, user, input);
    else if (l.config.format === "dsb") {
      if (!input.tier)
        throw new ApiError(400, "validation_failed", "choose a tier", {
          issues: [{ path: "tier", message: "required" }],
        });
      claim = await claimTier(trx, step, l, l.config, user, input.tier);
    } else throw refuse("offer_format");
    l.sale.claim_count += 1;
    l.sale.updated_at = new Date(now).toISOString();
    await saveSale(trx, l.sale);
    return this.answer(trx, l, user, claim, now);
  }

  /** A bid, or buy now, on an auction. */
  async bid(trx: Trx, step: SaleStep, user: UserTable, offerId: string, input: BidInput): Promise<ClaimAnswer> {
    const now = step.now;
    const l = await this.loadForWrite(trx, offerId, user);
    if (l.config.format !== "auction") throw refuse("offer_format");
    const config = l.config;
    await this.mustTakePart(trx, l, user, now);
    step.offers.add(offerId);
    step.users.add(user.id);
    const leader = l.claims.find((c) => c.id === l.sale.leader_claim_id) ?? null;
    const state = {
      startMinor: toMinor(config.startBid),
      incrementMinor: toMinor(config.increment),
      buyNowMinor: config.buyNowPrice ? toMinor(config.buyNowPrice) : null,
      currentMinor: l.sale.current_minor,
      bidCount: l.sale.bid_count,
      endsAt: Date.parse(l.sale.ends_at as string),
    };
    let claim: SaleClaimTable;
    if ("buyNow" in input) {
      const price = judgeBuyNow(state, now);
      claim = newClaim(l, user, { kind: "buy_now", amount_minor: price }, now);
      await insertClaim(trx, claim);
      l.claims.push(claim);
      l.sale.leader_claim_id = claim.id;
      l.sale.current_minor = price;
      await addEvent(
        trx,
        l.sale,
        { type: "bought_now", userId: user.id, kind: "buy_now", amountMinor: price },
        claim.created_at,
      );
      await finishRound(trx, step, l);
    } else {
      if (!isWholeCents(input.amount))
        throw new ApiError(400, "validation_failed", "at most two decimals", {
          issues: [{ path: "amount", message: "at most two decimals" }],
        });
      const amount = toMinor(input.amount);
      const judged = judgeBid(state, amount, now, leader?.user_id === user.id);
      claim = newClaim(l, user, { kind: "bid", amount_minor: amount }, now);
      await insertClaim(trx, claim);
      await outbid(trx, step, l, leader, claim);
      l.claims.push(claim);
      l.sale.leader_claim_id = claim.id;
      l.sale.current_minor = amount;
      l.sale.bid_count += 1;
      await addEvent(trx, l.sale, { type: "bid", userId: user.id, kind: "bid", amountMinor: amount }, claim.created_at);
      if (judged.endsAt !== state.endsAt) {
        l.sale.ends_at = new Date(judged.endsAt).toISOString();
        await addEvent(trx, l.sale, { type: "extended", userId: user.id }, claim.created_at);
        await scheduleJob(trx, {
          kind: SALE_END_JOB,
          key: saleEndKey(offerId),
          runAt: new Date(judged.endsAt).toISOString(),
          payload: { offerId },
        });
      }
    }
    l.sale.claim_count += 1;
    l.sale.updated_at = new Date(now).toISOString();
    await saveSale(trx, l.sale);
    return this.answer(trx, l, user, claim, now);
  }

  // -------------------------------------------------------------------------------------
  // Ends, wins and turns

  /** The job at a round's end. Safe to run twice, and early: it only ends a running round that is due. */
  async settle(offerId: string): Promise<void> {
    await this.transact(offerId, async (trx, step) => {
      const offer = await trx.selectFrom("offers").selectAll().where("id", "=", offerId).executeTakeFirst();
      if (!offer) return;
      const sale = await saleRow(trx, offerId);
      if (sale?.phase !== "running" || !sale.ends_at) return;
      if (Date.parse(sale.ends_at) > step.now) {
        await scheduleJob(trx, {
          kind: SALE_END_JOB,
          key: saleEndKey(offerId),
          runAt: new Date(sale.ends_at).toISOString(),
          payload: { offerId },
        });
        return;
      }
      const l = { offer, sale, config: saleConfigOf(offer), claims: await roundClaims(trx, offerId, sale.round) };
      if (offer.status !== "active") await closeRound(trx, step, l, null);
      else await finishRound(trx, step, l);
      await saveSale(trx, l.sale);
    });
  }

  /** The claim of a user, loaded with its sale for a change. */
  private async ownClaim(trx: Trx, userId: string, claimId: string) {
    const claim = await claimById(trx, claimId);
    if (!claim || claim.user_id !== userId) throw notFound("no such claim");
    const offer = await visibleOffer(trx, claim.offer_id, userId);
    const sale = await saleRow(trx, offer.id);
    if (!sale) throw notFound("no such claim");
    const claims = await roundClaims(trx, offer.id, sale.round);
    const l: Loaded = { offer, sale, config: saleConfigOf(offer), claims };
    return { l, claim: claims.find((c) => c.id === claim.id) ?? claim };
  }

  /** Whose offer a claim belongs to, read before the change is queued behind the others. */
  async offerOfClaim(claimId: string): Promise<string> {
    const claim = await claimById(this.db, claimId);
    if (!claim) throw notFound("no such claim");
    return claim.offer_id;
  }

  /** Leaves the line, or undoes a Mine claim or a tier claim within a minute of making it. */
  async withdraw(user: UserTable, claimId: string) {
    return this.transact(await this.offerOfClaim(claimId), async (trx, step) => {
      const { l, claim } = await this.ownClaim(trx, user.id, claimId);
      const at = new Date(step.now).toISOString();
      step.offers.add(l.offer.id);
      const recent = step.now - Date.parse(claim.created_at) <= UNDO_WINDOW_MS;
      if (claim.status === "queued" || claim.status === "turn") {
        await updateClaim(trx, claim.id, { status: "withdrawn", queue_position: null, updated_at: at });
        claim.status = "withdrawn";
        await cancelJob(trx, turnKey(claim.id));
        await renumberLine(trx, l.offer.id, l.sale.round);
        l.claims = await roundClaims(trx, l.offer.id, l.sale.round);
        await offerTurn(trx, step, l);
      } else if (claim.status === "won" && claim.kind === "mine") {
        if (!recent) throw refuse("withdraw_window_over");
        await cancelWinDeal(trx, claim.deal_id as string, "withdrawn", step.now);
        await updateClaim(trx, claim.id, { status: "withdrawn", updated_at: at });
        claim.status = "withdrawn";
        l.sale.remaining += claim.quantity;
        await offerTurn(trx, step, l);
      } else if (claim.status === "active" && claim.id === l.sale.leader_claim_id && l.config.format === "dsb") {
        if (!recent) throw refuse("withdraw_window_over");
        if (phaseOf(l.offer, l.sale, step.now) !== "running") throw refuse("offer_not_running");
        await updateClaim(trx, claim.id, { status: "withdrawn", updated_at: at });
        claim.status = "withdrawn";
        // The claim below it holds the highest tier again; without one the timer starts over.
        const back = l.claims
          .filter((c) => c.status === "outbid")
          .sort((a, b) => b.amount_minor - a.amount_minor || b.seq - a.seq)[0];
        if (back) await updateClaim(trx, back.id, { status: "active", updated_at: at });
        l.sale.leader_claim_id = back?.id ?? null;
        l.sale.current_minor = back?.amount_minor ?? null;
        if (!back) {
          l.sale.ends_at = null;
          await cancelJob(trx, saleEndKey(l.offer.id));
        }
      } else if (claim.status === "won" || claim.status === "active") {
        throw refuse(recent ? "not_withdrawable" : "withdraw_window_over");
      } else throw refuse("not_in_line");
      await addEvent(
        trx,
        l.sale,
        { type: "withdrawn", userId: user.id, kind: claim.kind, quantity: claim.quantity },
        at,
      );
      step.events.push({ userId: l.offer.user_id, type: "sale_withdrawn", data: about(l, { by: user.username }) });
      l.sale.updated_at = at;
      await saveSale(trx, l.sale);
      return this.answer(trx, l, user, claim, step.now);
    });
  }

  private async mustHaveTurn(l: Loaded, claim: SaleClaimTable, now: number) {
    if (claim.status === "queued") throw refuse("not_your_turn");
    if (claim.status !== "turn") throw refuse("not_in_line");
    if (claim.turn_until && Date.parse(claim.turn_until) <= now) throw refuse("turn_expired");
    if (l.offer.status === "deleted" || l.offer.status === "hidden") throw refuse("offer_not_active");
  }

  /** Takes the turn that came after a non-payment: the claim wins and becomes a deal. */
  async takeTurn(user: UserTable, claimId: string) {
    return this.transact(await this.offerOfClaim(claimId), async (trx, step) => {
      const { l, claim } = await this.ownClaim(trx, user.id, claimId);
      await this.mustHaveTurn(l, claim, step.now);
      const config = l.config as TimedConfig;
      const at = new Date(step.now).toISOString();
      const quantity = config.format === "mine" ? Math.min(claim.quantity, l.sale.remaining) : 1;
      if (quantity < 1) throw refuse("copy_unavailable");
      if (config.format === "mine") claim.amount_minor = minePrice(l.offer) * quantity;
      const { dealId, payBy } = await awardDeal(
        trx,
        l.offer,
        { ...claim, quantity },
        quantity,
        config.payWithinHours,
        step.now,
      );
      Object.assign(claim, {
        status: "won",
        quantity,
        deal_id: dealId,
        pay_by: payBy,
        queue_position: null,
        turn_until: null,
      });
      await updateClaim(trx, claim.id, {
        status: "won",
        quantity,
        amount_minor: claim.amount_minor,
        deal_id: dealId,
        pay_by: payBy,
        queue_position: null,
        turn_until: null,
        updated_at: at,
      });
      await cancelJob(trx, turnKey(claim.id));
      if (config.format === "mine") l.sale.remaining -= quantity;
      else {
        l.sale.leader_claim_id = claim.id;
        l.sale.current_minor = claim.amount_minor;
        await setOfferStatus(trx, l.offer, "sold", at);
      }
      await renumberLine(trx, l.offer.id, l.sale.round);
      await addEvent(
        trx,
        l.sale,
        { type: "turn_taken", userId: user.id, kind: claim.kind, amountMinor: claim.amount_minor, quantity },
        at,
      );
      step.events.push({
        userId: l.offer.user_id,
        type: "sale_claimed",
        data: about(l, { by: user.username, quantity }),
      });
      step.offers.add(l.offer.id);
      l.claims = await roundClaims(trx, l.offer.id, l.sale.round);
      await offerTurn(trx, step, l);
      await saveSale(trx, l.sale);
      return this.answer(trx, l, user, claim, step.now);
    });
  }

  /** Lets the turn go to the next in line, without a strike. */
  async pass(user: UserTable, claimId: string) {
    return this.transact(await this.offerOfClaim(claimId), async (trx, step) => {
      const { l, claim } = await this.ownClaim(trx, user.id, claimId);
      await this.mustHaveTurn(l, claim, step.now);
      await leaveTurn(trx, step, l, claim, "passed");
      return this.answer(trx, l, user, claim, step.now);
    });
  }

  /** The job when a turn runs out: the turn goes on down the line. */
  async expireTurn(claimId: string): Promise<void> {
    const claim = await claimById(this.db, claimId);
    if (!claim) return;
    await this.transact(claim.offer_id, async (trx, step) => {
      const current = await claimById(trx, claimId);
      if (current?.status !== "turn" || !current.turn_until || Date.parse(current.turn_until) > step.now) return;
      const offer = await trx
        .selectFrom("offers")
        .selectAll()
        .where("id", "=", current.offer_id)
        .executeTakeFirstOrThrow();
      const sale = await saleRow(trx, offer.id);
      if (!sale) return;
      const claims = await roundClaims(trx, offer.id, sale.round);
      const l: Loaded = { offer, sale, config: saleConfigOf(offer), claims };
      await leaveTurn(trx, step, l, claims.find((c) => c.id === claimId) ?? current, "lost");
    });
  }

  // -------------------------------------------------------------------------------------
  // The seller's steps

  private async sellerSale(trx: Trx, user: UserTable, offerId: string): Promise<Loaded> {
    const l = await this.load(trx, offerId, user.id);
    if (!l) throw notFound("no such sale");
    if (l.offer.user_id !== user.id) throw new ApiError(403, "forbidden", "only the seller can change this offer");
    return l;
  }

  /**
   * Marks a win unpaid once its pay-by time has passed: the deal is cancelled, the buyer gets
   * a strike, and the copies go to the next in line.
   */
  async noPayment(user: UserTable, offerId: string, claimId: string | undefined) {
    return this.transact(offerId, async (trx, step) => {
      const l = await this.sellerSale(trx, user, offerId);
      const at = new Date(step.now).toISOString();
      const wins = l.claims.filter((c) => c.status === "won" && c.deal_id && (!claimId || c.id === claimId));
      const open = [];
      for (const c of wins) {
        const deal = await trx
          .selectFrom("deals")
          .select("status")
          .where("id", "=", c.deal_id as string)
          .executeTakeFirst();
        if (deal && (deal.status === "pending" || deal.status === "confirmed")) open.push(c);
      }
      if (!open.length) throw refuse("no_win");
      const due = open
        .filter((c) => c.pay_by && Date.parse(c.pay_by) <= step.now)
        .sort((a, b) => (a.pay_by ?? "").localeCompare(b.pay_by ?? ""));
      if (!due.length) throw refuse("pay_by_not_passed", { payBy: open[0].pay_by });
      const claim = due[0];
      await cancelWinDeal(trx, claim.deal_id as string, "no_payment", step.now);
      claim.status = "no_payment";
      await updateClaim(trx, claim.id, { status: "no_payment", updated_at: at });
      step.events.push(await giveStrike(trx, claim.user_id, "no_payment", claim.deal_id));
      if (l.config.format === "mine") l.sale.remaining += claim.quantity;
      await addEvent(
        trx,
        l.sale,
        {
          type: "no_payment",
          userId: claim.user_id,
          kind: claim.kind,
          amountMinor: claim.amount_minor,
          quantity: claim.quantity,
        },
        at,
      );
      step.offers.add(offerId);
      step.users.add(claim.user_id);
      await offerTurn(trx, step, l);
      await saveSale(trx, l.sale);
      return {
        sale: await saleView(trx, l.offer, l.sale, await roundClaims(trx, offerId, l.sale.round), user, step.now),
      };
    });
  }

  /**
   * Closes a sale before its end. With claims or bids the seller must say why; the leading
   * claims and the line are cancelled (wins already made keep their deals) and told so.
   */
  async closeEarly(user: UserTable, offerId: string, reason: string | undefined) {
    return this.transact(offerId, async (trx, step) => {
      const l = await this.sellerSale(trx, user, offerId);
      if (l.offer.status !== "active") throw refuse("offer_not_active");
      const open = l.claims.filter((c) => ["active", "outbid", "queued", "turn", "won"].includes(c.status));
      if (open.length && !reason) throw refuse("claims_exist");
      await closeRound(trx, step, l, reason ?? null);
      await saveSale(trx, l.sale);
    });
  }

  /** The seller's short text shown to buyers before they claim. */
  async setClaimPrompt(user: UserTable, offerId: string, value: string | null) {
    return this.transact(offerId, async (trx, step) => {
      const l = await this.sellerSale(trx, user, offerId);
      l.sale.claim_prompt = value || null;
      await saveSale(trx, l.sale);
      step.offers.add(offerId);
      return { value: l.sale.claim_prompt };
    });
  }
}

const engines = new WeakMap<AppContext, SaleEngine>();

/** The one sale engine of a server: its per-offer order holds for routes and jobs alike. */
export function saleEngine(ctx: AppContext): SaleEngine {
  let engine = engines.get(ctx);
  if (!engine) {
    engine = new SaleEngine(ctx.db, new Notifier(ctx.db, ctx.bus), ctx.bus);
    engines.set(ctx, engine);
  }
  return engine;
}

/** Lets the job runner end rounds and turns. */
export function handleSaleJobs(runner: Scheduler, engine: SaleEngine): void {
  runner.handle(SALE_END_JOB, (payload) => engine.settle(String(payload.offerId)));
  runner.handle(SALE_TURN_JOB, (payload) => engine.expireTurn(String(payload.claimId)));
}
