// The root layout's realtime part: connects while a user is signed in, follows page
// visibility and the network, and applies server frames to the data cache.
import { useEffect, useSyncExternalStore } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { sessionQueryOptions } from "@/features/session";
import { api, apiBase } from "@/lib/api/client";
import { ticketAnswer } from "@quorvel/domain";
import { RealtimeConnection, type RealtimeStatus, type ServerFrame, type TicketAnswer } from "./connection";
import { applyFrame, catchUp, liveNotice } from "./frames";
import { toast } from "@/components/ui/toast";
import { conversationsUnreadQueryOptions } from "./counters";
import { realtimeParts } from "@/lib/realtime-parts";

let status: RealtimeStatus = "idle";
let current: RealtimeConnection | null = null;
const listeners = new Set<() => void>();

function setStatus(next: RealtimeStatus) {
  status = next;
  for (const l of listeners) l();
}

export function useRealtimeStatus(): RealtimeStatus {
  return useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => status,
  );
}

/** The live connection of this page, for screens that report what they show (offers, chat). */
export function realtimeConnection(): RealtimeConnection | null {
  return current;
}

// Screens that show live state the cache does not hold (typing, presence) listen to frames.
const frameListeners = new Set<(frame: ServerFrame) => void>();
export function subscribeFrames(listener: (frame: ServerFrame) => void): () => void {
  frameListeners.add(listener);
  return () => frameListeners.delete(listener);
}

// The conversation on screen, reported to the server in every `focus` frame.
let focusedConversation: string | null = null;
export function setFocusedConversation(conversationId: string | null): void {
  if (focusedConversation === conversationId) return;
  focusedConversation = conversationId;
  current?.sendFocus();
}

/** A message from someone else reached this page: the sender's ticks move to "delivered". */
export function deliveredFrame(
  frame: ServerFrame,
  ownUserId: string | null,
): { type: "delivered"; conversationId: string; messageId: string } | null {
  if (frame.type !== "message.created") return null;
  const message = frame.data.message as { id?: unknown; senderId?: unknown } | undefined;
  const conversationId = frame.data.conversationId;
  if (
    typeof conversationId !== "string" ||
    typeof message?.id !== "string" ||
    !ownUserId ||
    message.senderId === ownUserId
  )
    return null;
  return { type: "delivered", conversationId, messageId: message.id };
}

const TITLE_PREFIX = /^\(\d+\+?\) /;

/** "(3) Quorvel" while conversations are unread; counts above 99 read "99+". */
export function titleWithUnread(title: string, unread: number): string {
  const bare = title.replace(TITLE_PREFIX, "");
  if (!(unread > 0)) return bare;
  return `(${unread > 99 ? "99+" : unread}) ${bare}`;
}

export async function fetchTicket(): Promise<TicketAnswer> {
  const result = await api.realtime.ticket.post({});
  if (result.error) return { ok: false, status: result.error.status };
  const parsed = ticketAnswer.safeParse(result.data);
  return parsed.success ? { ok: true, ...parsed.data } : { ok: false, status: 502 };
}

export function RealtimeConnectionPart() {
  const queryClient = useQueryClient();
  const { data: session } = useQuery(sessionQueryOptions);
  const userId = session?.me?.user.id ?? null;

  useEffect(() => {
    if (!userId) return;
    const connection = new RealtimeConnection({
      apiBase,
      fetchTicket,
      openSocket: (url) => new WebSocket(url),
      onFrame: (frame) => {
        applyFrame(queryClient, frame);
        const notice = liveNotice(frame);
        if (notice) toast(notice);
        const delivered = deliveredFrame(frame, userId);
        if (delivered) connection.send(delivered);
        for (const listener of frameListeners) {
          try {
            listener(frame);
          } catch (error) {
            console.error("[realtime] handler failed", error);
          }
        }
      },
      onReady: () => {
        catchUp(queryClient);
        for (const part of realtimeParts()) part.onReady?.(queryClient);
      },
      onStatus: setStatus,
      focus: () => ({ conversationId: focusedConversation, visible: document.visibilityState === "visible" }),
    });
    current = connection;
    connection.start();
    const stopParts = realtimeParts().map((part) => part.start?.(queryClient, userId));
    const onVisibility = () => {
      connection.sendFocus();
      if (document.visibilityState === "visible") connection.reconnectNow();
    };
    const onOnline = () => connection.reconnectNow();
    const onOffline = () => connection.wentOffline();
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("online", onOnline);
    window.addEventListener("offline", onOffline);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("online", onOnline);
      window.removeEventListener("offline", onOffline);
      connection.stop();
      for (const stop of stopParts) stop?.();
      if (current === connection) current = null;
    };
  }, [userId, queryClient]);

  // The server pushes the counter over this connection; the request is the fallback while
  // the channel is down, and chat needs a username, so users without one have nothing to count.
  const channelOpen = useRealtimeStatus() === "open";
  const { data: unreadConversations = 0 } = useQuery({
    ...conversationsUnreadQueryOptions(channelOpen),
    enabled: !!session?.me?.user.username,
  });
  const count = userId ? unreadConversations : 0;
  useEffect(() => {
    document.title = titleWithUnread(document.title, count);
  }, [count]);

  return null;
}
