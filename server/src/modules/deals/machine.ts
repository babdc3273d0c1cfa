import {
  AUTO_COMPLETE_MS,
  COMPLAINT_WINDOW_MS,
  type DealAction,
  type DealRole,
  type DealStatus,
  RATING_EDIT_MS,
  RATING_WINDOW_MS,
} from "@quorvel/domain";
import { ApiError } from "../../http/errors";

// The deal as a state machine: which steps each side may take in each state, and what each
// step changes. Nothing here reads or writes the database, so the rules test as a table.

export type ShippingPayer = "buyer" | "split" | "seller";
type BySide = Partial<Record<DealRole, string>>;

/** What happened since the deal was created, besides its status. */
export interface Flow {
  confirmedAt?: string;
  paidAt?: string;
  paymentReceivedAt?: string;
  fee?: { amount: number; paidBy: ShippingPayer; courier?: string };
  shipment?: { at: string; courier: string; courierName?: string; trackingNumber?: string };
  receivedAt?: string;
  addressSharedAt?: string;
  meetup?: { place: string | null; at: string | null; spotId: string | null };
  metAt?: BySide;
  atSpotAt?: BySide;
  /** The side that reported the other as not shown up. */
  noShowBy?: DealRole;
  /** When the seller scanned the buyer's handover code at the meetup. */
  handoverScannedAt?: string;
  reschedule?: { by: DealRole; at: string; place: string | null; spotId: string | null };
  cancelRequestedBy?: DealRole;
  cancelReason?: string;
  payBy?: { at: string; state: "open" | "overdue" | "paid" | "closed" };
  completedAt?: string;
  autoCompleted?: boolean;
  /** When the deal completed or was cancelled. */
  closedAt?: string;
}

export interface DealState {
  status: DealStatus;
  deliveryMode: "shipping" | "meetup" | null;
  confirmBy: DealRole;
  total: number;
  flow: Flow;
}

/** What the rules need to know beyond the deal itself, from the asking side's view. */
export interface Circumstances {
  now: number;
  rated: boolean;
  ratingEditableUntil: string | null;
  reported: boolean;
  complained: boolean;
  mergeOpen: boolean;
  combinable: boolean;
  senderPhotos: number;
}

/** How long the confirming side may take a confirmation back while nothing else happened. */
export const UNDO_CONFIRM_MS = 5 * 60 * 1000;

/** From this deal value (in pesos) the seller adds handover photos before shipping. */
export const PHOTOS_REQUIRED_FROM_PHP = 5000;

export const otherSide = (role: DealRole): DealRole => (role === "seller" ? "buyer" : "seller");
const at = (iso: string | undefined) => (iso ? Date.parse(iso) : Number.NaN);

export const handedOver = (f: Flow) => !!(f.shipment || f.metAt?.seller || f.metAt?.buyer || f.handoverScannedAt);
export const moneyMoved = (f: Flow) => !!(f.paidAt || f.paymentReceivedAt);
export const photosRequired = (d: DealState) => d.deliveryMode === "shipping" && d.total >= PHOTOS_REQUIRED_FROM_PHP;
export const complaintUntil = (f: Flow) =>
  f.completedAt && !f.autoCompleted ? new Date(at(f.completedAt) + COMPLAINT_WINDOW_MS).toISOString() : null;
/** Ratings are given after a completed deal, or after a meetup the other side missed. */
export const ratingWindowEndsAt = (d: DealState) => {
  const rateable = d.status === "completed" || (d.status === "cancelled" && d.flow.cancelReason === "no_show");
  return rateable && d.flow.closedAt ? new Date(at(d.flow.closedAt) + RATING_WINDOW_MS).toISOString() : null;
};
export const autoCompleteAt = (f: Flow) =>
  f.shipment ? new Date(at(f.shipment.at) + AUTO_COMPLETE_MS).toISOString() : null;
export const ratingEditableUntil = (createdAt: string) => new Date(at(createdAt) + RATING_EDIT_MS).toISOString();

/** The meetup handover by code: the buyer shows it, the seller scans it, the buyer confirms. */
export function handoverState(d: DealState, role: DealRole) {
  const live = d.status === "confirmed" && d.deliveryMode === "meetup";
  const scanned = !!d.flow.handoverScannedAt;
  return {
    canShow: live && role === "buyer" && !scanned && !d.flow.metAt?.buyer,
    canScan: live && role === "seller" && !scanned && !d.flow.metAt?.seller,
    awaitingBuyer: live && scanned && !d.flow.metAt?.buyer,
  };
}

/** The steps `role` may take now, in the order the client lists them. */
export function actionsFor(d: DealState, role: DealRole, c: Circumstances): DealAction[] {
  const f = d.flow;
  const other = otherSide(role);
  const list: DealAction[] = [];
  const add = (action: DealAction, when: unknown) => {
    if (when) list.push(action);
  };
  if (d.status === "pending") {
    add("confirm", role === d.confirmBy);
    add("reject", role === d.confirmBy);
    add("cancel", role !== d.confirmBy);
  } else if (d.status === "confirmed") {
    const fresh = !handedOver(f) && !moneyMoved(f);
    const shipping = d.deliveryMode === "shipping";
    const meetup = d.deliveryMode === "meetup";
    const meetupAt = at(f.meetup?.at ?? undefined);
    const anyMet = !!(f.metAt?.seller || f.metAt?.buyer || f.handoverScannedAt);
    add(
      "undo",
      role === d.confirmBy &&
        fresh &&
        !f.fee &&
        !f.meetup &&
        !f.cancelRequestedBy &&
        c.now < at(f.confirmedAt) + UNDO_CONFIRM_MS,
    );
    add("set_delivery", fresh && !f.reschedule);
    add("set_fee", shipping && role === "seller" && !moneyMoved(f));
    add("share_address", shipping && role === "buyer" && !f.shipment);
    add("paid", shipping && role === "buyer" && !moneyMoved(f) && !!f.fee);
    add("payment_received", shipping && role === "seller" && !f.paymentReceivedAt && !!f.fee);
    add("add_photos", shipping && (role === "seller" ? !f.shipment : !!f.shipment));
    add("shipped", shipping && role === "seller" && !!f.paymentReceivedAt && !f.shipment);
    add("received", shipping && role === "buyer" && !!f.shipment && !f.receivedAt);
    add("at_spot", meetup && !f.atSpotAt?.[role] && !f.metAt?.[role] && !Number.isNaN(meetupAt));
    add("met", meetup && !f.metAt?.[role] && (role === "buyer" || !f.handoverScannedAt));
    add(
      "no_show",
      meetup && c.now >= meetupAt && !f.atSpotAt?.[other] && !f.metAt?.[other] && !anyMet && f.noShowBy !== role,
    );
    add("reschedule", meetup && !Number.isNaN(meetupAt) && !f.reschedule && !anyMet);
    add("accept_reschedule", f.reschedule?.by === other);
    add("decline_reschedule", f.reschedule?.by === other);
    add("accept_cancel", f.cancelRequestedBy === other);
    add("decline_cancel", f.cancelRequestedBy === other);
    add("request_cancel", !f.cancelRequestedBy && fresh);
    add("cancel", !f.receivedAt);
    add(
      "no_payment",
      role === "seller" &&
        !!f.payBy &&
        (f.payBy.state === "open" || f.payBy.state === "overdue") &&
        c.now >= at(f.payBy.at) &&
        !moneyMoved(f),
    );
    add("combine", role === "buyer" && fresh && c.combinable && !c.mergeOpen);
  } else if (d.status === "completed") {
    const rateUntil = c.rated ? c.ratingEditableUntil : ratingWindowEndsAt(d);
    add("rate", rateUntil && c.now < at(rateUntil));
    const complaintEnd = complaintUntil(f);
    add("not_as_described", role === "buyer" && !c.complained && complaintEnd && c.now < at(complaintEnd));
    add("add_photos", d.deliveryMode === "shipping" && role === "buyer" && complaintEnd && c.now < at(complaintEnd));
  } else if (d.status === "cancelled" && f.cancelReason === "no_show" && f.noShowBy === role) {
    // The side that waited in vain may still say so in a rating.
    const rateUntil = c.rated ? c.ratingEditableUntil : ratingWindowEndsAt(d);
    add("rate", rateUntil && c.now < at(rateUntil));
  }
  list.push("report");
  return list;
}

/** What a step changes; the service stores it and carries out the effects. */
export interface Outcome {
  status: DealStatus;
  deliveryMode: DealState["deliveryMode"];
  flow: Flow;
  events: Array<{ type: string; payload: Record<string, unknown>; system?: boolean }>;
  /** `release` frees the reserved copies, `transfer` moves them to the buyer. */
  copies?: "release" | "transfer";
  /** The side that gets a strike for this step. */
  strike?: { side: DealRole; reason: "no_show" | "deal_cancelled" };
}

export const notAllowed = () => new ApiError(409, "deal_action_not_allowed", "that step isn't possible right now");

/** Whether a repeated step has already had its effect, so that repeating it changes nothing. */
export function alreadyDone(action: DealAction, d: DealState, role: DealRole): boolean {
  const f = d.flow;
  switch (action) {
    case "confirm":
      return d.status !== "pending" && !!f.confirmedAt;
    case "reject":
      return d.status === "cancelled" && f.cancelReason === "rejected";
    case "paid":
      return !!f.paidAt;
    case "payment_received":
      return !!f.paymentReceivedAt;
    case "shipped":
      return !!f.shipment;
    case "received":
      return !!f.receivedAt;
    case "met":
      return !!f.metAt?.[role];
    case "at_spot":
      return !!f.atSpotAt?.[role];
    case "request_cancel":
      return f.cancelRequestedBy === role;
    case "accept_cancel":
    case "cancel":
      return d.status === "cancelled";
    case "no_payment":
      return d.status === "cancelled" && f.cancelReason === "no_payment";
    case "no_show":
      return f.noShowBy === role;
    default:
      return false;
  }
}

export type StepInput = Record<string, unknown> & {
  reason?: string;
  cancel?: boolean;
  mode?: "shipping" | "meetup";
  place?: string | null;
  spotId?: string | null;
  meetupAt?: string;
  amount?: number;
  paidBy?: ShippingPayer;
  courier?: string;
  courierName?: string;
  trackingNumber?: string;
};

/**
 * Applies one step that `actionsFor` allows. Steps with their own records (ratings, reports,
 * photos, addresses, combining) only add their event here.
 */
export function applyStep(action: DealAction, d: DealState, role: DealRole, input: StepInput, now: number): Outcome {
  const iso = new Date(now).toISOString();
  const f: Flow = structuredClone(d.flow);
  const out: Outcome = { status: d.status, deliveryMode: d.deliveryMode, flow: f, events: [] };
  const event = (type: string, payload: Record<string, unknown> = {}) => out.events.push({ type, payload });
  const cancelWith = (reason: string) => {
    out.status = "cancelled";
    out.copies = "release";
    f.cancelReason = reason;
    f.cancelRequestedBy = undefined;
    f.closedAt = iso;
    if (f.payBy && f.payBy.state !== "paid") f.payBy.state = "closed";
  };
  const complete = (auto = false) => {
    out.status = "completed";
    out.copies = "transfer";
    f.completedAt = iso;
    f.closedAt = iso;
    if (auto) f.autoCompleted = true;
    out.events.push({ type: "completed", payload: auto ? { auto: true } : {}, system: auto });
  };
  switch (action) {
    case "confirm":
      out.status = "confirmed";
      f.confirmedAt = iso;
      event("confirmed");
      break;
    case "undo":
      out.status = "pending";
      f.confirmedAt = undefined;
      event("undone");
      break;
    case "reject":
      cancelWith("rejected");
      event("rejected", input.reason ? { reason: input.reason } : {});
      break;
    case "set_delivery": {
      out.deliveryMode = input.mode ?? null;
      if (input.mode === "meetup") {
        f.meetup = { place: input.place ?? null, at: input.meetupAt ?? null, spotId: input.spotId ?? null };
        event("meetup_set", { place: f.meetup.place, at: f.meetup.at });
      } else {
        f.meetup = undefined;
        event("delivery_set", { mode: "shipping" });
      }
      break;
    }
    case "set_fee":
      f.fee = { amount: input.amount ?? 0, paidBy: input.paidBy ?? "buyer", courier: input.courier };
      event("shipping_fee_set", { amount: f.fee.amount, paidBy: f.fee.paidBy });
      break;
    case "paid":
      f.paidAt = iso;
      if (f.payBy) f.payBy.state = "paid";
      event("paid");
      break;
    case "payment_received":
      f.paymentReceivedAt = iso;
      if (f.payBy) f.payBy.state = "paid";
      event("payment_received");
      break;
    case "shipped":
      f.shipment = {
        at: iso,
        courier: input.courier ?? "other",
        courierName: input.courierName,
        trackingNumber: input.trackingNumber,
      };
      event("shipped", {
        courier: f.shipment.courier,
        courierName: input.courierName,
        trackingNumber: input.trackingNumber,
      });
      break;
    case "received":
      f.receivedAt = iso;
      event("received");
      complete();
      break;
    case "met":
      f.metAt = { ...f.metAt, [role]: iso };
      event("met");
      // A scanned handover stands for the seller's side of the meeting.
      if ((f.metAt.seller || f.handoverScannedAt) && f.metAt.buyer) complete();
      break;
    case "at_spot":
      f.atSpotAt = { ...f.atSpotAt, [role]: iso };
      event("at_spot", { place: f.meetup?.place ?? null });
      break;
    case "no_show":
      f.noShowBy = role;
      event("no_show", { cancelled: !!input.cancel });
      if (input.cancel) {
        cancelWith("no_show");
        out.strike = { side: otherSide(role), reason: "no_show" };
        event("cancelled", { reason: "no_show" });
      }
      break;
    case "reschedule":
      f.reschedule = {
        by: role,
        at: input.meetupAt ?? iso,
        place: input.place !== undefined ? input.place : (f.meetup?.place ?? null),
        spotId: input.spotId !== undefined ? input.spotId : (f.meetup?.spotId ?? null),
      };
      event("reschedule_proposed", { at: f.reschedule.at, place: f.reschedule.place });
      break;
    case "accept_reschedule": {
      const next = f.reschedule!;
      f.meetup = { place: next.place, at: next.at, spotId: next.spotId };
      f.reschedule = undefined;
      f.atSpotAt = undefined;
      f.noShowBy = undefined;
      event("reschedule_accepted", { at: next.at, place: next.place });
      break;
    }
    case "decline_reschedule":
      f.reschedule = undefined;
      event("reschedule_declined", { at: f.meetup?.at ?? null, place: f.meetup?.place ?? null });
      break;
    case "request_cancel":
      f.cancelRequestedBy = role;
      event("cancel_requested");
      break;
    case "accept_cancel":
      cancelWith("agreement");
      event("cancelled", {});
      break;
    case "decline_cancel":
      f.cancelRequestedBy = undefined;
      event("cancel_declined");
      break;
    case "cancel": {
      if (!input.reason)
        throw new ApiError(400, "validation_failed", "give a reason", {
          issues: [{ path: "reason", message: "give a reason" }],
        });
      cancelWith(d.status === "pending" ? "withdrawn_request" : "one_sided");
      // Walking away from a confirmed deal alone counts against the side that did.
      if (d.status === "confirmed") out.strike = { side: role, reason: "deal_cancelled" };
      event("cancelled", { reason: input.reason });
      break;
    }
    case "no_payment":
      cancelWith("no_payment");
      out.strike = { side: "buyer", reason: "deal_cancelled" };
      event("no_payment");
      event("cancelled", { reason: "no_payment" });
      break;
    default:
      throw notAllowed();
  }
  return out;
}

/** The automatic completion of a shipped deal nobody confirmed, 14 days after shipping. */
export function autoComplete(d: DealState, now: number): Outcome | null {
  const due = autoCompleteAt(d.flow);
  if (d.status !== "confirmed" || !due || now < at(due) || d.flow.receivedAt) return null;
  const out: Outcome = { status: d.status, deliveryMode: d.deliveryMode, flow: structuredClone(d.flow), events: [] };
  out.status = "completed";
  out.copies = "transfer";
  out.flow.completedAt = new Date(now).toISOString();
  out.flow.closedAt = out.flow.completedAt;
  out.flow.autoCompleted = true;
  out.events.push({ type: "completed", payload: { auto: true }, system: true });
  return out;
}

/** The pay-by time passing without payment: the seller may now mark no payment. */
export function payByPassed(d: DealState, now: number): Outcome | null {
  const p = d.flow.payBy;
  if (d.status !== "confirmed" || !p || p.state !== "open" || now < at(p.at) || moneyMoved(d.flow)) return null;
  const flow = structuredClone(d.flow);
  flow.payBy = { ...p, state: "overdue" };
  return { status: d.status, deliveryMode: d.deliveryMode, flow, events: [] };
}
