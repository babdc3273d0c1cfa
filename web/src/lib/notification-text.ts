// The one line that says what a notification is about: a known kind reads in the interface
// language; any other shows the server's own text, if it sent one.
import { m } from "@/paraglide/messages.js";

const TYPE_TEXTS: Record<string, () => string> = {
  welcome: () => m.notification_welcome(),
  sale_strike: () => m.notification_sale_strike(),
  sale_appeal: () => m.notification_sale_appeal(),
  completion_milestone: () => m.notification_completion_milestone(),
  deal_request: () => m.notification_deal_request(),
  proposal_accepted: () => m.notification_proposal_accepted(),
  proposal_declined: () => m.notification_proposal_declined(),
  proposal_countered: () => m.notification_proposal_countered(),
  request_updated: () => m.notification_request_updated(),
  match_found: () => m.notification_match_found(),
  wishlist_price_alert: () => m.notification_wishlist_price_alert(),
  deal_updated: () => m.notification_deal_updated(),
  deal_rated: () => m.notification_deal_rated(),
  deal_merge_requested: () => m.notification_deal_merge_requested(),
  deal_merge_declined: () => m.notification_deal_merge_declined(),
  deal_pay_by_passed: () => m.notification_deal_pay_by_passed(),
};

export function notificationText(n: { type: unknown; data?: Record<string, unknown> | null }): string {
  if (typeof n.type === "string" && Object.hasOwn(TYPE_TEXTS, n.type)) return TYPE_TEXTS[n.type]!();
  const message = n.data?.message;
  return typeof message === "string" && message.trim() ? message : m.notification_generic();
}
