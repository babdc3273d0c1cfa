// What each server frame does to the data cache. Screens read the cache, so a frame only
// has to put a number in place or mark a family stale; the screens refetch what they show.
import type { QueryClient } from "@tanstack/react-query";
import type { ServerFrame } from "./connection";
import { conversationsUnreadKey, notificationsUnreadKey } from "./counters";
import { realtimeParts } from "@/lib/realtime-parts";
import { conversationProposalKeys, offerKeys } from "@/features/board/api";
import { notificationText } from "@/lib/notification-text";

function text(value: unknown): string | null {
  return typeof value === "string" && value ? value : null;
}

function count(value: unknown): number | null {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? Math.floor(value) : null;
}

/** The user's deal list, friend requests and matches: the badges of the navigation. */
export function refreshNavCounters(queryClient: QueryClient): void {
  void queryClient.invalidateQueries({ queryKey: offerKeys.deals });
  void queryClient.invalidateQueries({ queryKey: ["friends", "requests"] });
  void queryClient.invalidateQueries({ queryKey: ["matches"] });
}

export function applyFrame(queryClient: QueryClient, frame: ServerFrame): void {
  const d = frame.data;
  const invalidate = (queryKey: readonly unknown[]) => void queryClient.invalidateQueries({ queryKey });
  switch (frame.type) {
    case "unread.count": {
      const notifications = count(d.notifications);
      const conversations = count(d.conversations);
      if (notifications !== null) queryClient.setQueryData(notificationsUnreadKey, notifications);
      if (conversations !== null) queryClient.setQueryData(conversationsUnreadKey, conversations);
      return;
    }
    case "notification.created": {
      invalidate(["notifications"]);
      if (d.type === "sale_strike" || d.type === "sale_appeal") invalidate(["strikes"]);
      if (d.type === "completion_milestone") {
        invalidate(["completion"]);
        invalidate(["sets"]);
      }
      refreshNavCounters(queryClient);
      return;
    }
    case "deal.updated": {
      const dealId = text(d.dealId);
      // The deal itself and every list it shows up in.
      if (dealId) invalidate(["deals"]);
      refreshNavCounters(queryClient);
      return;
    }
    case "nav.counts":
      refreshNavCounters(queryClient);
      return;
    case "proposal.updated": {
      const conversationId = text(d.conversationId);
      if (conversationId) invalidate(conversationProposalKeys.list(conversationId));
      invalidate(["board", "proposals"]);
      return;
    }
    case "offer.state":
    case "offer.history":
    case "offer.mine": {
      const offerId = text(d.offerId);
      if (!offerId) return;
      if (frame.type === "offer.history") invalidate(offerKeys.history(offerId));
      else invalidate(offerKeys.detail(offerId));
      if (frame.type === "offer.mine") invalidate(offerKeys.deals);
      return;
    }
    default:
      // Chat frames belong to the part that registered them. Typing and presence only matter
      // to the chat screens, which listen for themselves.
      for (const part of realtimeParts()) if (part.frameTypes.includes(frame.type)) part.applyFrame(queryClient, frame);
      return;
  }
}

/** After every (re)connection: whatever happened while we were away is refetched. */
export function catchUp(queryClient: QueryClient): void {
  void queryClient.invalidateQueries({ queryKey: ["notifications"] });
  // Every offer view: the offer pages, the board lists and the seller's own offers.
  void queryClient.invalidateQueries({ queryKey: offerKeys.all });
  refreshNavCounters(queryClient);
  void queryClient.invalidateQueries({ queryKey: ["conversations"] });
}

/**
 * What a frame says to the user the moment it arrives: a new notification shows as a notice,
 * whichever screen is open. The frame carries the notification's kind and, for kinds the
 * client does not know, the server's own text.
 */
export function liveNotice(frame: ServerFrame): string | null {
  if (frame.type !== "notification.created") return null;
  const d = frame.data;
  const inner = d.data && typeof d.data === "object" ? (d.data as Record<string, unknown>) : d;
  return notificationText({ type: d.type, data: inner });
}
