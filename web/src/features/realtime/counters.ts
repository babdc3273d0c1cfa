// The counters the header shows. Polling is only the fallback: while the realtime channel
// is open the server pushes `unread.count`, so the interval is relaxed.
import { queryOptions } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";

export const POLL_MS = 60_000;
export const POLL_MS_WHILE_OPEN = 300_000;

export const notificationsUnreadKey = ["notifications", "unread-count"] as const;
export const conversationsUnreadKey = ["conversations", "unread-count"] as const;

export function notificationsUnreadQueryOptions(channelOpen: boolean) {
  return queryOptions({
    queryKey: notificationsUnreadKey,
    queryFn: async () => {
      const answer = unwrap(await api.me.notifications["unread-count"].get<{ count: number }>());
      return typeof answer?.count === "number" ? answer.count : 0;
    },
    refetchInterval: channelOpen ? POLL_MS_WHILE_OPEN : POLL_MS,
  });
}

/** Conversations with unread messages, for the window title; the server leaves out muted and archived ones. */
export function conversationsUnreadQueryOptions(channelOpen: boolean) {
  return queryOptions({
    queryKey: conversationsUnreadKey,
    queryFn: async () => {
      const answer = unwrap(await api.conversations["unread-count"].get<{ count: number }>());
      return typeof answer?.count === "number" ? answer.count : 0;
    },
    refetchInterval: channelOpen ? POLL_MS_WHILE_OPEN : POLL_MS,
  });
}
