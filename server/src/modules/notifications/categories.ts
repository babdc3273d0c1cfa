import type { NotificationCategory } from "@quorvel/domain";

/**
 * Which line of the user's notification settings a kind of notification answers to. Kinds
 * not named here (and the account's own notices: strikes, appeals, sign-in matters) are
 * always delivered, because a user must not miss what changes their standing.
 */
export const CATEGORY_OF: Readonly<Record<string, NotificationCategory>> = {
  deal_request: "deals",
  request_updated: "deals",
  proposal_accepted: "deals",
  proposal_declined: "deals",
  proposal_countered: "deals",
  basket_sent: "deals",
  message_offline: "messages",
  match_found: "matches",
  wishlist_price_alert: "alerts",
  completion_milestone: "milestones",
};

/** Whether settings as stored (the JSON of the `notification` kind) let a kind reach the in-app list. */
export function allowsInApp(settings: unknown, type: string): boolean {
  const category = CATEGORY_OF[type];
  if (!category || typeof settings !== "object" || settings === null) return true;
  const categories = (settings as { categories?: unknown }).categories;
  if (typeof categories !== "object" || categories === null) return true;
  const channels = (categories as Record<string, unknown>)[category];
  return !(typeof channels === "object" && channels !== null && (channels as { inApp?: unknown }).inApp === false);
}
