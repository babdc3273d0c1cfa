// Live state of the chat that the data cache does not hold: who is typing where, and the
// presence of the people the user talks to, both fed by realtime frames.
import { useEffect, useState, useSyncExternalStore } from "react";
import type { QueryClient } from "@tanstack/react-query";
import { TYPING_LIFETIME_MS } from "@quorvel/domain";
import type { ServerFrame } from "@/lib/realtime-parts";
import { realtimeConnection } from "@/features/realtime";
import { conversationKeys, type Conversation, type ConversationPage } from "./api";

/** At most one typing frame per conversation in this interval. */
export const TYPING_THROTTLE_MS = 3_000;

type Typing = { userId: string; until: number };
let typing: ReadonlyMap<string, Typing> = new Map();
const listeners = new Set<() => void>();
const notify = () => {
  for (const l of listeners) l();
};

/** Shown until the frame's `expiresAt`, but never longer than the lifetime from now. */
export function typingUntil(expiresAt: unknown, now = Date.now()): number {
  const at = typeof expiresAt === "string" ? Date.parse(expiresAt) : Number.NaN;
  const cap = now + TYPING_LIFETIME_MS;
  return Number.isFinite(at) ? Math.min(at, cap) : cap;
}

function setTyping(conversationId: string, value: Typing | null): void {
  const next = new Map(typing);
  if (value) next.set(conversationId, value);
  else next.delete(conversationId);
  typing = next;
  notify();
}

/** Applies the chat's live frames; the cache updates for messages are the realtime part's. */
export function applyLiveFrame(
  queryClient: QueryClient,
  frame: ServerFrame,
  ownUserId: string | null,
  now = Date.now(),
): void {
  const d = frame.data;
  if (frame.type === "typing") {
    if (typeof d.conversationId !== "string" || typeof d.userId !== "string" || d.userId === ownUserId) return;
    setTyping(d.conversationId, { userId: d.userId, until: typingUntil(d.expiresAt, now) });
    return;
  }
  if (frame.type === "message.created") {
    const senderId = (d.message as { senderId?: unknown } | undefined)?.senderId;
    const current = typeof d.conversationId === "string" ? typing.get(d.conversationId) : undefined;
    if (current && current.userId === senderId) setTyping(d.conversationId as string, null);
    return;
  }
  if (frame.type === "presence") {
    if (typeof d.userId !== "string" || typeof d.online !== "boolean") return;
    const lastActiveAt = typeof d.lastActiveAt === "string" ? d.lastActiveAt : null;
    const patch = (c: Conversation): Conversation =>
      c.otherUser.id === d.userId
        ? {
            ...c,
            otherUser: {
              ...c.otherUser,
              online: d.online as boolean,
              lastActiveAt: lastActiveAt ?? c.otherUser.lastActiveAt,
            },
          }
        : c;
    queryClient.setQueriesData<Conversation>({ queryKey: ["conversations", "detail"] }, (c) =>
      c?.otherUser ? patch(c) : c,
    );
    queryClient.setQueriesData<{ pages: ConversationPage[]; pageParams: unknown[] }>(
      { queryKey: conversationKeys.lists },
      (data) => (data?.pages ? { ...data, pages: data.pages.map((p) => ({ ...p, items: p.items.map(patch) })) } : data),
    );
  }
}

/** Whether the other side is typing in this conversation now; turns itself off when it runs out. */
export function useTyping(conversationId: string): boolean {
  const entry = useSyncExternalStore(
    (l) => {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    () => typing.get(conversationId),
    () => undefined,
  );
  const [, tick] = useState(0);
  useEffect(() => {
    if (!entry) return;
    const left = entry.until - Date.now();
    if (left <= 0) return;
    const timer = setTimeout(() => tick((n) => n + 1), left + 20);
    return () => clearTimeout(timer);
  }, [entry]);
  return !!entry && entry.until > Date.now();
}

/** Returns a function to call on every keystroke; it reports typing at most every few seconds. */
export function typingReporter(conversationId: string, clock: () => number = Date.now): (text: string) => void {
  let last = -Infinity;
  return (text) => {
    if (!text.trim()) return;
    const now = clock();
    if (now - last < TYPING_THROTTLE_MS) return;
    // Only a frame that went out counts; a closed socket should not hide the next keystroke.
    if (realtimeConnection()?.send({ type: "typing", conversationId })) last = now;
  };
}

export function resetLiveForTests(): void {
  typing = new Map();
}
