// The texts of deals by code: actions, events, statuses and error messages.
import type { DealAction } from "@quorvel/domain";
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import type { Deal } from "./api";
import type { NextStep, dealStatus } from "./timeline";

type Text = () => string;

export const ACTION_LABELS: Record<DealAction, Text> = {
  confirm: m.deals_act_confirm,
  reject: m.deals_act_reject,
  undo: m.deals_act_undo,
  set_delivery: m.deals_act_set_delivery,
  set_fee: m.deals_act_set_fee,
  share_address: m.deals_act_share_address,
  paid: m.deals_act_paid,
  payment_received: m.deals_act_payment_received,
  add_photos: m.deals_act_add_photos_sender,
  shipped: m.deals_act_shipped,
  received: m.deals_act_received,
  at_spot: m.deals_act_at_spot,
  met: m.deals_act_met,
  no_show: m.deals_act_no_show,
  reschedule: m.deals_act_reschedule,
  accept_reschedule: m.deals_act_accept_reschedule,
  decline_reschedule: m.deals_act_decline_reschedule,
  accept_cancel: m.deals_act_accept_cancel,
  decline_cancel: m.deals_act_decline_cancel,
  request_cancel: m.deals_act_request_cancel,
  cancel: m.deals_act_cancel,
  no_payment: m.deals_act_no_payment,
  combine: m.deals_act_combine,
  rate: m.deals_act_rate,
  not_as_described: m.deals_act_not_as_described,
  report: m.deals_act_report,
};

/** The label of a button, where it depends on the deal. */
export function actionLabel(action: DealAction, deal: Deal): string {
  if (action === "met" && deal.meetupInfo?.qr.awaitingBuyer) return m.deals_act_met_qr();
  if (action === "report" && deal.reportedByMe) return m.deals_act_reported();
  if (action === "add_photos" && deal.role === "buyer") return m.deals_act_add_photos_recipient();
  return ACTION_LABELS[action]();
}

export const STATUS_LABELS: Record<ReturnType<typeof dealStatus>, Text> = {
  delivery: m.deals_status_delivery,
  payment: m.deals_status_payment,
  payment_confirmation: m.deals_status_payment_confirmation,
  shipping: m.deals_status_shipping,
  receipt: m.deals_status_receipt,
  meetup: m.deals_status_meetup,
  done: m.deals_status_done,
  cancelled: m.deals_status_cancelled,
  pending: m.deals_status_pending,
  closed: m.deals_status_closed,
};

export const NEXT_STEP_LABELS: Record<NextStep, Text> = {
  delivery: m.deals_next_delivery,
  payment: m.deals_next_payment,
  meetup: m.deals_next_meetup,
  shipping: m.deals_next_shipping,
  receipt: m.deals_next_receipt,
  done: m.deals_next_done,
};

const EVENT_LABELS: Record<string, Text> = {
  requested: m.deals_ev_requested,
  confirmed: m.deals_ev_confirmed,
  rejected: m.deals_ev_rejected,
  undone: m.deals_ev_undone,
  paid: m.deals_ev_paid,
  payment_received: m.deals_ev_payment_received,
  shipped: m.deals_ev_shipped,
  received: m.deals_ev_received,
  met: m.deals_ev_met,
  meetup_set: m.deals_ev_meetup_set,
  delivery_set: m.deals_ev_delivery_set,
  cancel_requested: m.deals_ev_cancel_requested,
  cancel_declined: m.deals_ev_cancel_declined,
  cancelled: m.deals_ev_cancelled,
  completed: m.deals_ev_completed,
  auto_complete_reminder: m.deals_ev_auto_complete_reminder,
  meetup_reminder: m.deals_ev_meetup_reminder,
  problem_reported: m.deals_ev_problem_reported,
  shipping_fee_set: m.deals_ev_shipping_fee_set,
  address_shared: m.deals_ev_address_shared,
  photos_added: m.deals_ev_photos_added,
  at_spot: m.deals_ev_at_spot,
  no_show: m.deals_ev_no_show,
  reschedule_proposed: m.deals_ev_reschedule_proposed,
  reschedule_accepted: m.deals_ev_reschedule_accepted,
  reschedule_declined: m.deals_ev_reschedule_declined,
  complaint_opened: m.deals_ev_complaint_opened,
  complaint_window_closed: m.deals_ev_complaint_window_closed,
  tracking_delivered: m.deals_ev_tracking_delivered,
  change_requested: m.deals_ev_change_requested,
  change_accepted: m.deals_ev_change_accepted,
  change_declined: m.deals_ev_change_declined,
  change_cancelled: m.deals_ev_change_cancelled,
  listing_sold: m.deals_ev_listing_sold,
  listing_closed: m.deals_ev_listing_closed,
  win_started: m.deals_ev_win_started,
  win_added: m.deals_ev_win_added,
  pay_by_moved: m.deals_ev_pay_by_moved,
  no_payment: m.deals_ev_no_payment,
  deals_combined: m.deals_ev_deals_combined,
};

/** An event's label; an unknown type shows by its code. */
export const eventLabel = (type: string) => (Object.hasOwn(EVENT_LABELS, type) ? EVENT_LABELS[type]!() : type);

const CANCEL_REASONS: Record<string, Text> = {
  combined: m.deals_reason_combined,
  no_payment: m.deals_reason_no_payment,
  withdrawn: m.deals_reason_withdrawn,
  account_deleted: m.deals_reason_account_deleted,
  no_show: m.deals_reason_no_show,
};

/** The detail after an event's actor and time, where its type has one. */
export function eventDetail(
  type: string,
  payload: Record<string, unknown>,
  format: { money: (n: number) => string; date: (iso: string) => string; courier: (code: string) => string },
): string | null {
  const text = (v: unknown) => (typeof v === "string" && v ? v : null);
  switch (type) {
    case "shipped": {
      const courier =
        text(payload.courierName) ?? (text(payload.courier) ? format.courier(String(payload.courier)) : null);
      return [courier, text(payload.trackingNumber)].filter(Boolean).join(" · ") || null;
    }
    case "shipping_fee_set": {
      const amount = Number(payload.amount ?? 0);
      const who =
        payload.paidBy === "seller"
          ? m.deals_paid_by_seller()
          : payload.paidBy === "split"
            ? m.deals_paid_by_split()
            : m.deals_paid_by_buyer();
      return `${amount === 0 ? m.deals_fee_free() : format.money(amount)} · ${who}`;
    }
    case "photos_added": {
      const count = String(payload.count ?? 0);
      return payload.role === "recipient"
        ? m.deals_photos_on_arrival({ count })
        : m.deals_photos_before_shipping({ count });
    }
    case "no_show":
      return payload.cancelled ? m.deals_ev_cancelled() : null;
    case "at_spot":
      return text(payload.place);
    case "reschedule_proposed":
    case "reschedule_accepted":
    case "reschedule_declined":
    case "meetup_set":
      return (
        [text(payload.place), text(payload.at) ? format.date(String(payload.at)) : null].filter(Boolean).join(" · ") ||
        null
      );
    case "pay_by_moved":
    case "deals_combined":
      return text(payload.payBy) ? m.deals_pay_by_date({ date: format.date(String(payload.payBy)) }) : null;
    case "cancelled": {
      const reason = text(payload.reason);
      if (payload.staff) return reason ? m.deals_reason_staff({ reason }) : m.deals_reason_staff_plain();
      if (!reason) return m.deals_reason_agreement();
      if (Object.hasOwn(CANCEL_REASONS, reason)) return CANCEL_REASONS[reason]!();
      return m.deals_reason_text({ reason });
    }
    case "completed":
      return payload.auto ? m.deals_auto_completed() : null;
    case "meetup_reminder":
      return [
        payload.when === "tomorrow" ? m.deals_reminder_tomorrow() : m.deals_reminder_soon(),
        text(payload.at) ? format.date(String(payload.at)) : null,
        text(payload.place),
      ]
        .filter(Boolean)
        .join(" · ");
    case "auto_complete_reminder":
      return m.deals_reminder_days({ days: String(payload.daysLeft ?? "") });
    default:
      return null;
  }
}

const ERRORS: Record<string, Text> = {
  proposal_not_open: m.deals_err_proposal_not_open,
  proposal_expired: m.deals_err_proposal_expired,
  copy_unavailable: m.deals_err_copy_unavailable,
  deal_action_not_allowed: m.deals_err_deal_action_not_allowed,
  already_reported: m.deals_err_already_reported,
  handover_photos_required: m.deals_err_handover_photos_required,
  address_incomplete: m.deals_err_address_incomplete,
  complaint_window_closed: m.deals_err_complaint_window_closed,
  request_open: m.deals_err_request_open,
  request_line_unavailable: m.deals_err_line_unavailable,
  basket_has_unavailable: m.deals_err_line_unavailable,
  deal_lines_locked: m.deals_err_deal_lines_locked,
  change_pending: m.deals_err_change_pending,
  currency_mismatch: m.deals_err_currency_mismatch,
  offer_unpriced: m.deals_err_offer_unpriced,
  bundle_unavailable: m.deals_err_bundle_unavailable,
  qr_invalid: m.deals_err_qr_invalid,
  qr_expired: m.deals_err_qr_expired,
  code_locked: m.deals_err_code_locked,
  already_rated: m.deals_err_already_rated,
};

/** The message a failed deal request shows. */
export function dealErrorText(error: unknown): string {
  if (!(error instanceof ApiError)) return m.deals_err_generic();
  if (error.code === "age_restricted") return m.deals_err_age_restricted();
  if (error.code === "code_invalid") {
    const left = (error.details as { attemptsLeft?: unknown } | undefined)?.attemptsLeft;
    return m.deals_err_code_invalid({ count: String(typeof left === "number" ? left : 0) });
  }
  return Object.hasOwn(ERRORS, error.code) ? ERRORS[error.code]!() : m.deals_err_generic();
}

/** The notice after a step, by the deal it answered. */
export function stepNotice(deal: Deal, askedToCancel: boolean): string {
  if (deal.status === "completed") return m.deals_done_completed();
  if (deal.status === "cancelled") return m.deals_done_cancelled();
  if (askedToCancel && deal.cancelRequestedBy === "me") return m.deals_done_cancel_sent();
  return m.deals_done_updated();
}

/** The other side as the texts name them. */
export const counterpartName = (deal: Deal) =>
  deal.counterpart?.username ? `@${deal.counterpart.username}` : m.deals_no_counterpart();
