// What the sale panels and tiles derive from a sale: quantities a buyer may claim, the
// minimum bid, time texts and the summary of a tile. Pure, so that the tables of cases test
// it without a screen.
import type { saleRecord, saleState } from "@quorvel/domain";
import type { Revived, Time } from "@/lib/api/revived";
import { m } from "@/paraglide/messages.js";

export type SaleState = Revived<typeof saleState>;
export type Sale = Revived<typeof saleRecord>;
export type MineSale = NonNullable<SaleState["mine"]>;
export type AuctionSale = NonNullable<SaleState["auction"]>;
export type Tier = "dibs" | "steal" | "buyout";
export const TIERS: readonly Tier[] = ["dibs", "steal", "buyout"];

/** A claim may ask for at most this many copies at once. */
export const MAX_CLAIM_QUANTITY = 100;
/** An auction this close to its end is "ending soon". */
export const ENDING_SOON_MS = 3_600_000;
/** A bid this close to the end moves the end. */
export const EXTENDS_END_MS = 1_800_000;

export const toMs = (t: Time | null | undefined): number | null => (t == null ? null : new Date(t).getTime());

/** The sum of `quantity` over the user's claims that were won or wait in line. */
export function wonOrQueued(claims: ReadonlyArray<{ status: string; quantity: number }>): number {
  return claims.filter((c) => c.status === "won" || c.status === "queued").reduce((n, c) => n + c.quantity, 0);
}

/** How many copies the user may still claim in a Mine sale (0 to 100). */
export function claimableQuantity(mine: MineSale, held: number): number {
  const base = mine.maxPerPerson !== null ? mine.maxPerPerson - held : mine.total;
  return Math.max(0, Math.min(MAX_CLAIM_QUANTITY, base));
}

/** The least the next bid may be, in minor units: the server's, else one step over the current or start bid. */
export function nextMinBid(
  a: Pick<AuctionSale, "currentBidMinor" | "startBidMinor" | "incrementMinor"> & { nextMinBidMinor?: number | null },
) {
  if (a.nextMinBidMinor != null) return a.nextMinBidMinor;
  return (a.currentBidMinor ?? a.startBidMinor - a.incrementMinor) + a.incrementMinor;
}

export function endingSoon(sale: Pick<SaleState, "format" | "phase" | "endsAt">, now: number): boolean {
  const end = toMs(sale.endsAt);
  if (sale.format !== "auction" || sale.phase !== "running" || end === null) return false;
  const left = end - now;
  return left >= 0 && left <= ENDING_SOON_MS;
}

/** "1st" to "5th"; a place further back reads as its number. */
export function ordinal(position: number): string {
  const names = [m.sale_ordinal_1, m.sale_ordinal_2, m.sale_ordinal_3, m.sale_ordinal_4, m.sale_ordinal_5];
  return names[position - 1]?.() ?? String(position);
}

const pad = (n: number) => String(n).padStart(2, "0");

/** h:mm:ss with hours counted in total while an hour or more remains, else m:ss. */
export function clockText(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = total % 60;
  return hours > 0 ? `${hours}:${pad(minutes)}:${pad(seconds)}` : `${minutes}:${pad(seconds)}`;
}

/** "{} d {} h", "{} h {} m", else the clock form. */
export function compactText(ms: number): string {
  const total = Math.max(0, Math.floor(ms / 1000));
  const days = Math.floor(total / 86_400);
  const hours = Math.floor((total % 86_400) / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  if (days > 0) return m.sale_time_days({ days: String(days), hours: String(hours) });
  if (hours > 0) return m.sale_time_hours({ hours: String(hours), minutes: String(minutes) });
  return clockText(ms);
}

export type Money = (minor: number) => string;

export const tierName = (tier: string): string =>
  tier === "dibs" ? m.sale_tier_dibs() : tier === "steal" ? m.sale_tier_steal() : m.sale_tier_buyout();

export interface SaleSummary {
  main: string;
  state: string;
  tone: "live" | "hot" | "plain";
  tiers: Array<{ tier: Tier; name: string; price: string; struck: boolean; next: boolean }>;
  buyNow: string | null;
}

/** What an offer tile says about a sale: its price or bid, its state and how lively it is. */
export function saleSummary(sale: SaleState, now: number, money: Money): SaleSummary | null {
  const running = sale.phase === "running";
  const left = Math.max(0, (toMs(sale.endsAt) ?? now) - now);
  if (sale.mine) {
    const mine = sale.mine;
    const some = mine.remaining > 0;
    return {
      main: m.sale_each({ price: money(mine.priceMinor) }),
      state: some
        ? m.sale_left_of({ remaining: String(mine.remaining), total: String(mine.total) })
        : m.sale_sold_out_queue({ count: String(mine.queueLength) }),
      tone: some ? "live" : "plain",
      tiers: [],
      buyNow: null,
    };
  }
  if (sale.dsb) {
    const dsb = sale.dsb;
    const first = dsb.tiers[0];
    return {
      main: dsb.highest
        ? `${tierName(dsb.highest.kind)} ${money(dsb.highest.amountMinor)}`
        : m.sale_from({ price: money(first?.priceMinor ?? 0) }),
      state: !running
        ? m.sale_ended()
        : dsb.timerStarted
          ? m.sale_time_left({ time: clockText(left) })
          : m.sale_no_claims_timer({ hours: String(dsb.timerHours) }),
      tone: running && dsb.highest ? "live" : "plain",
      tiers: dsb.tiers.map((t) => ({
        tier: t.tier,
        name: tierName(t.tier),
        price: money(t.priceMinor),
        struck: t.state !== "open",
        next: t.tier === dsb.nextTier,
      })),
      buyNow: null,
    };
  }
  if (sale.auction) {
    const a = sale.auction;
    const soon = endingSoon(sale, now);
    return {
      main: a.currentBidMinor !== null ? money(a.currentBidMinor) : m.sale_start({ price: money(a.startBidMinor) }),
      state: !running
        ? m.sale_ended()
        : soon
          ? m.sale_ending_soon({ time: clockText(left) })
          : a.bidCount > 0
            ? m.sale_bids_time({ count: String(a.bidCount), time: compactText(left) })
            : m.sale_no_bids_time({ time: compactText(left) }),
      tone: soon ? "hot" : running && a.bidCount > 0 ? "live" : "plain",
      tiers: [],
      buyNow:
        running && a.buyNowAvailable && a.buyNowMinor !== null
          ? m.sale_buy_now_price({ price: money(a.buyNowMinor) })
          : null,
    };
  }
  return null;
}

export interface MineChoice {
  /** Copies the claim sends. */
  quantity: number;
  queueForRest: boolean;
  /** Copies won now and queued. */
  now: number;
  rest: number;
}

/** What a Mine claim of `quantity` copies sends, with the queue switch as set. */
export function mineChoice(mine: MineSale, quantity: number, queueSwitch: boolean): MineChoice {
  const exceeds = quantity > mine.remaining;
  const queueForRest = exceeds && queueSwitch && !mine.queueFull;
  const now = Math.min(quantity, mine.remaining);
  return { quantity, queueForRest, now, rest: queueForRest ? quantity - now : 0 };
}

/** The text of the Mine button for a choice. */
export function mineButtonText(mine: MineSale, choice: MineChoice, wonQuantity: number, money: Money): string {
  if (wonQuantity > 0 && choice.quantity === 1 && choice.quantity <= mine.remaining)
    return m.sale_mine_again({ count: String(wonQuantity) });
  if (choice.queueForRest) return m.sale_mine_queue({ now: String(choice.now), rest: String(choice.rest) });
  if (choice.now === 1) return m.sale_mine_one({ price: money(mine.priceMinor) });
  return m.sale_mine_many({ count: String(choice.now), total: money(mine.priceMinor * choice.now) });
}

/** Reads a typed amount in major units ("160", "160.50", "160,50"); null when it is no amount. */
export function parseAmount(text: string): number | null {
  const clean = text.trim().replace(",", ".");
  if (!/^\d+(\.\d{1,2})?$/.test(clean)) return null;
  return Math.round(Number(clean) * 100);
}

export const majorText = (minor: number): string =>
  minor % 100 === 0 ? String(minor / 100) : (minor / 100).toFixed(2);

/** A chip adds steps to the typed amount, or to the minimum when nothing valid is typed. */
export function chipAmount(typed: string, minimum: number, increment: number, steps: number): number {
  const base = parseAmount(typed) ?? minimum;
  return base + steps * increment;
}
