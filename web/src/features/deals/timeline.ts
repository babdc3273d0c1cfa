// The rules of what a deal shows: its timeline with the next steps, its status in lists and
// the buttons of its action panel. Pure, so that the screens only draw what these decide.
import type { DealAction } from "@quorvel/domain";
import type { Deal } from "./api";

export type NextStep = "delivery" | "payment" | "meetup" | "shipping" | "receipt" | "done";

const at = (t: Date | string | null | undefined) => (t ? new Date(t).getTime() : Number.NaN);

/** The steps still ahead of a confirmed deal, the current one first. */
export function nextSteps(deal: Deal): NextStep[] {
  if (deal.status !== "confirmed" || !deal.proposalId) return [];
  const s = deal.steps;
  const steps: NextStep[] = [];
  if (!deal.deliveryMode) steps.push("delivery");
  if (s.payer && deal.deliveryMode !== "meetup" && !s.paymentReceivedAt) steps.push("payment");
  // Until the sides agree, a deal counts as a meetup, the usual way.
  if (deal.deliveryMode !== "shipping") {
    if (!(s.myMetAt && s.theirMetAt)) steps.push("meetup");
  } else {
    if ((s.iGive && !s.myShipment) || (s.theyGive && !s.theirShipment)) steps.push("shipping");
    steps.push("receipt");
  }
  steps.push("done");
  return steps;
}

/** The one status a deal shows in lists. */
export function dealStatus(deal: Deal): NextStep | "payment_confirmation" | "cancelled" | "pending" | "closed" {
  if (deal.status === "pending") return "pending";
  if (deal.status === "cancelled") return "cancelled";
  if (deal.status === "completed") return "done";
  const s = deal.steps;
  if (!deal.deliveryMode) return "delivery";
  if (deal.deliveryMode === "meetup") return s.myMetAt && s.theirMetAt ? "done" : "meetup";
  if (!s.paymentReceivedAt) return s.paidAt ? "payment_confirmation" : "payment";
  if (!s.myShipment && !s.theirShipment) return "shipping";
  return "receipt";
}

/** Actions that have blocks of their own instead of a button. */
const OWN_BLOCKS: DealAction[] = ["accept_reschedule", "decline_reschedule", "no_payment", "combine"];

/** The buttons of the action panel, in the server's order. */
export function panelActions(deal: Deal, now: number, exclude: DealAction[] = []): DealAction[] {
  return deal.actions.filter((action) => {
    if (exclude.includes(action) || OWN_BLOCKS.includes(action)) return false;
    if (action === "cancel" && deal.actions.includes("request_cancel")) return false;
    if (action === "rate") {
      if (deal.ratingGiven) return at(deal.ratingGiven.editableUntil) > now;
      return !deal.ratingWindowEndsAt || at(deal.ratingWindowEndsAt) > now;
    }
    return true;
  });
}

export const PRIMARY_ACTIONS: DealAction[] = [
  "confirm",
  "paid",
  "payment_received",
  "shipped",
  "received",
  "met",
  "accept_cancel",
  "set_fee",
  "share_address",
];
export const QUIET_ACTIONS: DealAction[] = ["report", "cancel", "request_cancel", "reject"];

/** The pay-by state: ok with more than 2 hours left, urgent with less, overdue after. */
export function payByState(deal: Deal, now: number): "ok" | "urgent" | "overdue" | null {
  const p = deal.payBy;
  if (!p || p.state === "paid" || p.state === "closed") return null;
  const left = at(p.at) - now;
  if (left <= 0) return "overdue";
  return left > 7_200_000 ? "ok" : "urgent";
}

/** Minutes and two-digit seconds, m:ss. */
export function clock(ms: number): string {
  const total = Math.max(0, Math.ceil(ms / 1000));
  return `${Math.floor(total / 60)}:${String(total % 60).padStart(2, "0")}`;
}

/** Typed code text: digits only, at most six. */
export const codeDigits = (text: string) => text.replace(/\D/g, "").slice(0, 6);

/** A rating may be sent: a star, and for 1 or 2 stars a negative tag and 20 characters. */
export function ratingReady(stars: number, negativeTags: number, comment: string): boolean {
  if (stars < 1) return false;
  if (stars <= 2) return negativeTags > 0 && comment.trim().length >= 20;
  return comment.length <= 1000;
}
