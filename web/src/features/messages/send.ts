// Sending a text: it enters the outbox at once and goes to the server with its client id.
import type { QueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import { conversationKeys, insertMessage, type ChatMessage, type MessagePages } from "./api";
import { flushOutbox, newClientId, outbox, sendEntry, type OutboxMessage, type SendDeps } from "./outbox";

/** How a send reaches the server and what a delivered message does to the cache. */
export function chatSendDeps(queryClient: QueryClient): SendDeps<ChatMessage> {
  return {
    post: async (conversationId, input) =>
      unwrap(await api.conversations(conversationId).messages.post<{ message: ChatMessage }>(input)).message,
    delivered: (message) => {
      queryClient.setQueryData(conversationKeys.messages(message.conversationId), (data: MessagePages | undefined) =>
        insertMessage(data, message),
      );
      void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
      void queryClient.invalidateQueries({ queryKey: conversationKeys.detail(message.conversationId) });
      window.dispatchEvent(new Event("quorvel:chat-sent"));
    },
    online: () => typeof navigator === "undefined" || navigator.onLine !== false,
  };
}

export function sendText(queryClient: QueryClient, conversationId: string, body: string) {
  const clientId = newClientId();
  const deps = chatSendDeps(queryClient);
  const entry: OutboxMessage = {
    clientId,
    conversationId,
    createdAt: new Date().toISOString(),
    input: { kind: "text", clientId, body },
    preview: body,
    status: deps.online() ? "sending" : "queued",
    error: null,
  };
  outbox.add(entry);
  if (entry.status === "sending") void sendEntry(entry, deps);
}

/**
 * For the signed-in user's whole page life: loads the stored outbox and sends what waits in
 * it, now and whenever the network returns, so that a message written offline goes out even
 * if the user never opens the chat again.
 */
export function startChatOutbox(queryClient: QueryClient, userId: string): () => void {
  const flush = () => void flushOutbox(chatSendDeps(queryClient));
  void outbox.load(userId).then(flush);
  window.addEventListener("online", flush);
  return () => {
    window.removeEventListener("online", flush);
    void outbox.load(null);
  };
}

/** The realtime channel is open again: whatever waits can go. */
export function flushChatOutbox(queryClient: QueryClient): void {
  void flushOutbox(chatSendDeps(queryClient));
}
