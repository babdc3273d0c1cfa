// The one line that says what a notification is about: a known kind reads in the interface
// language; any other shows the server's own text, if it sent one.
import { m } from "@/paraglide/messages.js";

const name = (data: Record<string, unknown>) => (typeof data.username === "string" ? `@${data.username}` : "");

const TYPE_TEXTS: Record<string, (data: Record<string, unknown>) => string> = {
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
  friend_request: (data) => m.notification_friend_request({ name: name(data) }),
  friend_accepted: (data) => m.notification_friend_accepted({ name: name(data) }),
  challenge_invite: (data) =>
    m.notification_challenge_invite({ name: name(data), title: typeof data.title === "string" ? data.title : "" }),
};

export function notificationText(n: { type: unknown; data?: Record<string, unknown> | null }): string {
  if (typeof n.type === "string" && Object.hasOwn(TYPE_TEXTS, n.type)) return TYPE_TEXTS[n.type]!(n.data ?? {});
  const message = n.data?.message;
  return typeof message === "string" && message.trim() ? message : m.notification_generic();
}
