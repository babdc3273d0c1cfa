// A new message shows as a notice wherever the user is, except in its own open conversation,
// with a button that opens it. The chat's realtime part loads this on the first new message,
// so that it stays out of the first screen's code.
import type { QueryClient } from "@tanstack/react-query";
import { toast } from "@/components/ui/toast";
import type { ServerFrame } from "@/lib/realtime-parts";
import { m } from "@/paraglide/messages.js";
import { conversationKeys, type Conversation, type ConversationPage } from "./api";

/** The longest part of a message the notice quotes. */
const NOTICE_PREVIEW_LENGTH = 80;

export type MessageNotice = { conversationId: string; text: string };
type Person = { username: string | null; name: string | null };

/**
 * The notice for a frame, or null: only a new message from someone else, and not while its
 * conversation is the screen the user is on.
 */
export function messageNotice(
  frame: ServerFrame,
  ownUserId: string | null,
  pathname: string,
  sender: (conversationId: string) => Person | null,
): MessageNotice | null {
  if (frame.type !== "message.created") return null;
  const message = frame.data.message as
    | { conversationId?: unknown; senderId?: unknown; body?: unknown; cards?: unknown }
    | undefined;
  const conversationId = message?.conversationId;
  if (typeof conversationId !== "string" || !conversationId || message?.senderId === ownUserId) return null;
  if (pathname === `/messages/${encodeURIComponent(conversationId)}`) return null;
  const body = typeof message?.body === "string" ? message.body.trim().replace(/\s+/g, " ") : "";
  const cards = Array.isArray(message?.cards) ? message.cards.length : 0;
  const preview =
    body.length > NOTICE_PREVIEW_LENGTH
      ? `${body.slice(0, NOTICE_PREVIEW_LENGTH - 1)}…`
      : body || m.chat_preview_cards({ count: String(cards) });
  const person = sender(conversationId);
  const name = (person?.username ? `@${person.username}` : person?.name) || m.chat_new_message();
  return { conversationId, text: m.chat_notice_from({ name, preview }) };
}

/** The other side of a conversation, from whatever the cache holds of it. */
function cachedSender(queryClient: QueryClient, conversationId: string): Person | null {
  const detail = queryClient.getQueryData<Conversation>(conversationKeys.detail(conversationId));
  if (detail?.otherUser) return detail.otherUser;
  for (const [, data] of queryClient.getQueriesData<{ pages: ConversationPage[] }>({
    queryKey: conversationKeys.lists,
  })) {
    const hit = data?.pages?.flatMap((p) => p.items).find((c) => c.id === conversationId);
    if (hit) return hit.otherUser;
  }
  return null;
}

/** Shows the notice for a frame that arrived while the user was at `pathname`, if it calls for one. */
export function announce(
  queryClient: QueryClient,
  frame: ServerFrame,
  ownUserId: string,
  pathname: string,
  open: (conversationId: string) => void,
): void {
  const notice = messageNotice(frame, ownUserId, pathname, (id) => cachedSender(queryClient, id));
  if (notice) toast(notice.text, "info", { label: m.chat_new_open(), run: () => open(notice.conversationId) });
}
