// What chat frames do to the cached conversations. Messages go straight into the cached pages
// and read markers move in place, so an open conversation changes without a request; the
// lists, which order and count conversations, are refetched a moment later.
import type { QueryClient } from "@tanstack/react-query";
import type { ServerFrame } from "@/lib/realtime-parts";
import {
  conversationKeys,
  insertMessage,
  markDeleted,
  maxId,
  type ChatMessage,
  type Conversation,
  type MessagePages,
} from "./api";

/** Several frames in a row (a burst of messages, a read-all) cause one list refresh. */
export const LIST_REFRESH_DEBOUNCE_MS = 300;
let listTimer: ReturnType<typeof setTimeout> | null = null;

function refreshLists(queryClient: QueryClient): void {
  if (listTimer) clearTimeout(listTimer);
  listTimer = setTimeout(() => {
    listTimer = null;
    void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
    void queryClient.invalidateQueries({ queryKey: ["conversations", "unread-count"] });
  }, LIST_REFRESH_DEBOUNCE_MS);
}

const text = (value: unknown): string | null => (typeof value === "string" && value ? value : null);

function isMessage(value: unknown): value is ChatMessage {
  const m = value as Partial<ChatMessage> | null;
  return (
    !!m &&
    typeof m === "object" &&
    typeof m.id === "string" &&
    typeof m.conversationId === "string" &&
    typeof m.senderId === "string"
  );
}

export function applyChatFrame(queryClient: QueryClient, frame: ServerFrame): void {
  const d = frame.data;
  const conversationId = text(d.conversationId);
  if (!conversationId) {
    refreshLists(queryClient);
    return;
  }
  const messagesKey = conversationKeys.messages(conversationId);
  const detailKey = conversationKeys.detail(conversationId);
  const patchDetail = (change: (c: Conversation) => Conversation) =>
    queryClient.setQueryData<Conversation>(detailKey, (c) => (c ? change(c) : c));

  switch (frame.type) {
    case "message.created":
    case "message.updated": {
      if (isMessage(d.message)) {
        const message = { ...d.message, cards: Array.isArray(d.message.cards) ? d.message.cards : [] };
        queryClient.setQueryData<MessagePages>(messagesKey, (data) => insertMessage(data, message));
      } else {
        void queryClient.invalidateQueries({ queryKey: messagesKey });
      }
      // The unread count and the archive state are the server's to tell.
      if (frame.type === "message.created") void queryClient.invalidateQueries({ queryKey: detailKey });
      break;
    }
    case "message.deleted": {
      const messageId = text(d.messageId);
      if (messageId)
        queryClient.setQueryData<MessagePages>(messagesKey, (data) =>
          markDeleted(data, messageId, frame.at ?? new Date().toISOString()),
        );
      break;
    }
    case "conversation.read": {
      const userId = text(d.userId);
      const messageId = text(d.messageId);
      if (!userId || !messageId) break;
      patchDetail((c) => {
        if (userId !== c.otherUser.id)
          return { ...c, unreadCount: 0, lastReadMessageId: maxId(c.lastReadMessageId, messageId) };
        // A marker older than the one we hold arrived late and changes nothing.
        const otherRead =
          c.otherRead && c.otherRead.messageId >= messageId ? c.otherRead : { messageId, at: text(d.at) };
        return { ...c, otherRead, otherDeliveredMessageId: maxId(c.otherDeliveredMessageId, messageId) };
      });
      break;
    }
    case "conversation.delivered": {
      const userId = text(d.userId);
      const messageId = text(d.messageId);
      if (userId && messageId)
        patchDetail((c) =>
          c.otherUser.id === userId
            ? { ...c, otherDeliveredMessageId: maxId(c.otherDeliveredMessageId, messageId) }
            : c,
        );
      break;
    }
    case "reaction.changed":
      void queryClient.invalidateQueries({ queryKey: messagesKey });
      break;
    default:
      void queryClient.invalidateQueries({ queryKey: detailKey });
  }
  refreshLists(queryClient);
}
