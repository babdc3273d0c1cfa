import { CLAIM_TIERS, type SaleClaim, type SaleRecord, type SaleState } from "@quorvel/domain";
import type { OfferTable, SaleClaimTable, SaleTable, UserTable } from "../../db/schema";
import { activeRestriction } from "../../auth/session";
import { activeStrikeCount, STRIKE_LIMIT } from "../strikes/service";
import { people } from "../offers/service";
import { areFriends } from "../friends/relations";
import { ratingsReceived } from "../ratings/service";
import { type Db, HELD_STATUSES, LINE_STATUSES, minePrice } from "./repository";
import {
  buyNowAvailable,
  minimumBid,
  nextTier,
  QUEUE_MAX,
  type SaleConfig,
  type Tier,
  tierPrice,
  tierStates,
  toMinor,
} from "./rules";

// The sale as a reader sees it: the state of the format, and what the reader holds and may do.

type Reason = NonNullable<SaleRecord["viewer"]["reason"]>;
export interface Eligibility {
  reason: Reason | null;
  details: { needed: number; have: number } | null;
}

/** The phase a reader sees: a running sale past its end is over even before the job settled it. */
export function phaseOf(offer: OfferTable, sale: SaleTable | null, now: number): SaleRecord["phase"] {
  if (!sale) return offer.status === "active" ? "running" : "closed";
  if (sale.phase !== "running") return sale.phase as SaleRecord["phase"];
  if (offer.status !== "active") return "closed";
  if (sale.ends_at && Date.parse(sale.ends_at) <= now) return "ended";
  return "running";
}

/** Why a user cannot take part, checked in the order a user can do something about it. */
export async function eligibility(
  db: Db,
  offer: OfferTable,
  config: SaleConfig,
  phase: SaleRecord["phase"],
  user: UserTable | null,
): Promise<Eligibility> {
  const no = (reason: Reason, details: Eligibility["details"] = null): Eligibility => ({ reason, details });
  if (!user) return no("signed_out");
  if (offer.user_id === user.id) return no("own_offer");
  if (activeRestriction(user)) return no("user_banned");
  if (!user.username) return no("username_required");
  if ((await activeStrikeCount(db, user.id)) >= STRIKE_LIMIT) return no("trading_paused");
  if (config.format !== "fixed") {
    if (config.friendsOnly && !(await areFriends(db, user.id, offer.user_id))) return no("friends_only");
    if (config.minRatings > 0) {
      const have = await ratingsReceived(db, user.id);
      if (have < config.minRatings) return no("min_ratings", { needed: config.minRatings, have });
    }
  }
  if (phase !== "running") return no("offer_not_active");
  return { reason: null, details: null };
}

export function claimView(c: SaleClaimTable): SaleClaim {
  return {
    id: c.id,
    status: c.status as SaleClaim["status"],
    kind: c.kind as SaleClaim["kind"],
    quantity: c.quantity,
    amountMinor: c.amount_minor,
    queuePosition: c.queue_position,
    turnUntil: c.turn_until,
    payBy: c.pay_by,
    dealId: c.deal_id,
    createdAt: c.created_at,
  };
}

function myStatus(mine: SaleClaimTable[], leaderId: string | null): NonNullable<SaleRecord["viewer"]["my"]>["status"] {
  if (mine.some((c) => c.status === "won")) return "won";
  if (mine.some((c) => c.status === "turn")) return "turn";
  if (mine.some((c) => c.id === leaderId)) return "leading";
  if (mine.some((c) => c.status === "queued")) return "queued";
  if (mine.some((c) => c.status === "outbid")) return "outbid";
  return "none";
}

/** The part of a sale everyone sees, from the sale row, its leading claim and its line. */
export function saleState(
  offer: OfferTable,
  sale: SaleTable,
  leaderClaim: SaleClaimTable | null,
  lineLength: number,
  now: number,
): SaleState {
  const config: SaleConfig = JSON.parse(sale.config_json);
  const phase = phaseOf(offer, sale, now);
  const state: SaleState = {
    offerId: offer.id,
    format: config.format,
    phase,
    endsAt: sale.ends_at,
    currency: offer.currency,
    payWithinHours: config.format === "fixed" ? null : config.payWithinHours,
    claimPrompt: sale.claim_prompt,
    mine: null,
    dsb: null,
    auction: null,
  };
  if (config.format === "mine") {
    state.mine = {
      priceMinor: minePrice(offer),
      remaining: sale.remaining,
      total: sale.total,
      soldOut: sale.remaining === 0,
      queueLength: lineLength,
      queueMax: QUEUE_MAX,
      queueFull: lineLength >= QUEUE_MAX,
      maxPerPerson: config.maxPerPerson ?? null,
    };
  } else if (config.format === "dsb") {
    const highest = (leaderClaim?.kind as Tier | undefined) ?? null;
    const states = tierStates(highest);
    state.dsb = {
      tiers: CLAIM_TIERS.map((tier) => ({ tier, priceMinor: tierPrice(config, tier), state: states[tier] })),
      nextTier: nextTier(highest),
      highest: highest && leaderClaim ? { kind: highest, amountMinor: leaderClaim.amount_minor } : null,
      timerStarted: sale.ends_at !== null,
      timerHours: config.timerHours,
    };
  } else if (config.format === "auction") {
    const auction = {
      startMinor: toMinor(config.startBid),
      incrementMinor: toMinor(config.increment),
      buyNowMinor: config.buyNowPrice ? toMinor(config.buyNowPrice) : null,
      currentMinor: sale.current_minor,
      bidCount: sale.bid_count,
      endsAt: sale.ends_at ? Date.parse(sale.ends_at) : now,
    };
    const reserve = config.reservePrice ? toMinor(config.reservePrice) : null;
    state.auction = {
      bidCount: sale.bid_count,
      currentBidMinor: sale.bid_count > 0 ? sale.current_minor : null,
      startBidMinor: auction.startMinor,
      incrementMinor: auction.incrementMinor,
      nextMinBidMinor: minimumBid(auction),
      buyNowAvailable: phase === "running" && buyNowAvailable(auction),
      buyNowMinor: auction.buyNowMinor,
      reserveMet: reserve === null ? null : (sale.current_minor ?? 0) >= reserve,
    };
  }
  return state;
}

const inLine = (c: SaleClaimTable) => (LINE_STATUSES as readonly string[]).includes(c.status);

/** The whole sale as one reader sees it: the state, their claims, what they may do. */
export async function saleView(
  db: Db,
  offer: OfferTable,
  sale: SaleTable | null,
  claims: SaleClaimTable[],
  viewer: UserTable | null,
  now: number,
): Promise<SaleRecord> {
  const phase = phaseOf(offer, sale, now);
  const config: SaleConfig = sale ? JSON.parse(sale.config_json) : { format: "fixed" };
  const { reason, details } = await eligibility(db, offer, config, phase, viewer);
  const viewerId = viewer?.id ?? null;
  const leaderClaim = claims.find((c) => c.id === sale?.leader_claim_id) ?? null;
  const tierClaims = claims.filter((c) => (CLAIM_TIERS as readonly string[]).includes(c.kind));
  const who = await people(db, [
    ...new Set([...tierClaims.map((c) => c.user_id), ...(leaderClaim ? [leaderClaim.user_id] : [])]),
  ]);
  const person = (id: string) => who.get(id) ?? { id, username: null, displayName: "" };
  const mine = viewerId ? claims.filter((c) => c.user_id === viewerId) : [];
  const state: SaleState = sale
    ? saleState(offer, sale, leaderClaim, claims.filter(inLine).length, now)
    : {
        offerId: offer.id,
        format: "fixed",
        phase,
        endsAt: null,
        currency: offer.currency,
        payWithinHours: null,
        claimPrompt: null,
        mine: null,
        dsb: null,
        auction: null,
      };
  // The latest claim of each tier holds it; a tier claimed again after an undo shows the new holder.
  const holderOf = new Map<string, SaleClaimTable>();
  for (const c of tierClaims) if (c.status !== "withdrawn") holderOf.set(c.kind, c);
  return {
    ...state,
    viewer: {
      eligible: reason === null,
      reason,
      reasonDetails: details,
      isSeller: viewerId === offer.user_id,
      my: viewerId
        ? {
            status: myStatus(mine, sale?.leader_claim_id ?? null),
            position: mine.find(inLine)?.queue_position ?? null,
            claims: mine.map(claimView),
          }
        : null,
    },
    holders: [...holderOf.values()].map((c) => ({
      tier: c.kind as Tier,
      user: person(c.user_id),
      mine: c.user_id === viewerId,
    })),
    leader: leaderClaim ? { user: person(leaderClaim.user_id), mine: leaderClaim.user_id === viewerId } : null,
  };
}

/** The public sale state of many offers at once, for board lists. */
export async function saleStates(db: Db, offers: OfferTable[], now: number): Promise<Map<string, SaleState>> {
  const timed = offers.filter((o) => o.sale_format !== "fixed");
  const out = new Map<string, SaleState>();
  if (!timed.length) return out;
  const sales = await db
    .selectFrom("sales")
    .selectAll()
    .where(
      "offer_id",
      "in",
      timed.map((o) => o.id),
    )
    .execute();
  const leaderIds = sales.map((s) => s.leader_claim_id).filter((id): id is string => id !== null);
  const leaders = leaderIds.length
    ? await db.selectFrom("sale_claims").selectAll().where("id", "in", leaderIds).execute()
    : [];
  const lines = await db
    .selectFrom("sale_claims")
    .select(["offer_id", "round"])
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where(
      "offer_id",
      "in",
      sales.map((s) => s.offer_id),
    )
    .where("status", "in", LINE_STATUSES)
    .groupBy(["offer_id", "round"])
    .execute();
  const byOffer = new Map(timed.map((o) => [o.id, o]));
  for (const sale of sales) {
    const offer = byOffer.get(sale.offer_id);
    if (!offer) continue;
    const leader = leaders.find((c) => c.id === sale.leader_claim_id) ?? null;
    const line = Number(lines.find((l) => l.offer_id === sale.offer_id && l.round === sale.round)?.n ?? 0);
    out.set(sale.offer_id, saleState(offer, sale, leader, line, now));
  }
  return out;
}

/** Quantity a user holds in a sale: won copies and places in line count against the limit. */
export const heldBy = (claims: SaleClaimTable[], userId: string): number =>
  claims
    .filter((c) => c.user_id === userId && (HELD_STATUSES as readonly string[]).includes(c.status))
    .reduce((n, c) => n + c.quantity, 0);
