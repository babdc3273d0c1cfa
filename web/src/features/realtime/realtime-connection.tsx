// The root layout's realtime part: connects while a user is signed in, follows page
// visibility and the network, and applies server frames to the data cache.
import { useEffect, useSyncExternalStore } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { sessionQueryOptions } from "@/features/session/session";
import { api, apiBase } from "@/lib/api/client";
import { ticketAnswer } from "@/domain/index";
import { RealtimeConnection, type RealtimeStatus, type SocketLike, type TicketAnswer } from "./connection";
import { applyFrame, catchUp } from "./frames";

let status: RealtimeStatus = "idle";
let current: RealtimeConnection | null = null;
const listeners = new Set<() => void>();

function setStatus(next: RealtimeStatus) {
  status = next;
  listeners.forEach((l) => l());
}

export function useRealtimeStatus(): RealtimeStatus {
  return useSyncExternalStore(
    (l) => (listeners.add(l), () => listeners.delete(l)),
    () => status,
  );
}

/** The live connection of this page, for screens that report what they show (offers, chat). */
export function realtimeConnection(): RealtimeConnection | null {
  return current;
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
      // The DOM types its handlers with `this: WebSocket`; the connection never relies on `this`.
      openSocket: (url) => new WebSocket(url) as unknown as SocketLike,
      onFrame: (frame) => applyFrame(queryClient, frame),
      onReady: () => catchUp(queryClient),
      onStatus: setStatus,
      focus: () => ({ conversationId: null, visible: document.visibilityState === "visible" }),
    });
    current = connection;
    connection.start();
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
      if (current === connection) current = null;
    };
  }, [userId, queryClient]);

  return null;
}
