// The logic of the home screens that is worth testing apart from the screens: where a
// notification leads, which badges are still to earn, and how far a set is.
import { BADGES, type Badge } from "@quorvel/domain";
import { isBuiltScreen } from "@/lib/built-screens";
import type { EarnedBadge, NotificationRecord } from "./api";

/** A value in a notification longer than this is not a name or an id, so it is ignored. */
const NOTIFICATION_TEXT_MAX_LENGTH = 200;

const text = (v: unknown): string | null =>
  typeof v === "string" && v.trim() !== "" && v.length <= NOTIFICATION_TEXT_MAX_LENGTH ? v : null;
const segment = (v: unknown): string | null => {
  const s = text(v);
  return s && !/[/?#\\]/.test(s) ? encodeURIComponent(s) : null;
};

/**
 * The client address a notification leads to, or null when it names no target. An explicit
 * `path` must stay inside the client: a link to another site or a protocol-relative address
 * in a notification's data is ignored rather than followed.
 */
export function notificationTarget(n: Pick<NotificationRecord, "type" | "data">): string | null {
  const target = notificationAddress(n);
  // A notification about something whose screen is not built yet reads as text, not as a link to nothing.
  return target && isBuiltScreen(target) ? target : null;
}

/** The client address a notification names, whether or not its screen is built yet. */
export function notificationAddress(n: Pick<NotificationRecord, "type" | "data">): string | null {
  const d = n.data ?? {};
  const path = text(d.path);
  if (path?.startsWith("/") && !path.startsWith("//") && !path.includes("\\") && !/^\/[^/?#]*:/.test(path)) return path;
  const id = (key: string) => segment(d[key]);
  if (id("conversationId")) return `/messages/${id("conversationId")}`;
  if (id("bundleId")) return `/board/bundles/${id("bundleId")}`;
  if (id("offerId")) return `/board/offers/${id("offerId")}`;
  if (n.type === "sale_strike" || n.type === "sale_appeal") return "/strikes";
  if (id("dealId")) return "/board/deals";
  if (id("setId")) return `/sets/${id("setId")}`;
  if (id("itemId")) return `/items/${id("itemId")}`;
  if (id("challengeId")) return `/challenges/${id("challengeId")}`;
  if (id("username")) return `/u/${id("username")}`;
  if (n.type === "badge" || n.type === "badge_earned") return "/badges";
  return null;
}

export interface BadgeEntry {
  id: Badge;
  earned: EarnedBadge | null;
}

/**
 * Every badge of the catalogue, earned ones first with the newest on top, then those still to
 * earn in catalogue order. Badges the server knows but this client does not are left out:
 * there is no text to show for them.
 */
export function badgeCatalogue(earned: readonly EarnedBadge[]): BadgeEntry[] {
  const byId = new Map(earned.map((b) => [b.id, b]));
  const time = (b: EarnedBadge) => new Date(b.earnedAt).getTime();
  const have = BADGES.filter((id) => byId.has(id))
    .map((id) => ({ id, earned: byId.get(id)! }))
    .sort((a, b) => time(b.earned) - time(a.earned));
  const missing = BADGES.filter((id) => !byId.has(id)).map((id) => ({ id, earned: null }));
  return [...have, ...missing];
}

/** Whole percent of a set owned, never 100 before the last card and never above it. */
export function completionPercent(owned: number, total: number): number {
  if (total <= 0 || owned <= 0) return 0;
  if (owned >= total) return 100;
  return Math.min(99, Math.max(1, Math.floor((owned / total) * 100)));
}

/** "up", "down" or "flat" for a change of value, treating less than a cent as no change. */
export function trend(amount: number): "up" | "down" | "flat" {
  if (amount >= 0.005) return "up";
  if (amount <= -0.005) return "down";
  return "flat";
}
