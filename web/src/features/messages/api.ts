// Conversations and their messages: the records the chat screens read, their cache keys, and
// the pure rules that change cached pages when a message is sent, edited or deleted.
import {
  infiniteQueryOptions,
  queryOptions,
  useMutation,
  useQueryClient,
  type InfiniteData,
  type QueryClient,
} from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import type { MutationCallbacks } from "@/lib/api/mutation";
import { conversationsUnreadKey } from "@/features/realtime";
import type { Revived, Time } from "@/lib/api/revived";
import {
  MESSAGE_PAGE_LIMIT,
  type CONVERSATION_FILTERS,
  type cardRef,
  type chatMessage,
  type conversation,
  type conversationPage,
  type messagePage,
} from "@quorvel/domain";

export type { Time };

export type CardRef = Revived<typeof cardRef>;
export type ChatMessage = Revived<typeof chatMessage>;
export type Conversation = Revived<typeof conversation>;
export type ConversationFilter = (typeof CONVERSATION_FILTERS)[number];
export type ConversationPage = Revived<typeof conversationPage>;
export type MessagePage = Revived<typeof messagePage>;
export type MessagePages = InfiniteData<MessagePage, string | undefined>;

export const conversationKeys = {
  all: ["conversations"] as const,
  lists: ["conversations", "list"] as const,
  list: (filter: ConversationFilter, q: string) => ["conversations", "list", filter, q] as const,
  detail: (id: string) => ["conversations", "detail", id] as const,
  messages: (id: string) => ["conversations", "messages", id] as const,
};

const CONVERSATION_PAGE_SIZE = 30;

export function conversationListQueryOptions(filter: ConversationFilter, q: string) {
  return infiniteQueryOptions({
    queryKey: conversationKeys.list(filter, q),
    queryFn: async ({ pageParam }) =>
      unwrap(
        await api.conversations.get<ConversationPage>({
          query: { filter, q: q || undefined, cursor: pageParam, limit: CONVERSATION_PAGE_SIZE },
        }),
      ),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });
}

export function conversationQueryOptions(id: string) {
  return queryOptions({
    queryKey: conversationKeys.detail(id),
    queryFn: async () => unwrap(await api.conversations(id).get<Conversation>()),
  });
}

/** Pages newest first; the next page holds the messages before the oldest one shown. */
export function messagesQueryOptions(id: string) {
  return infiniteQueryOptions({
    queryKey: conversationKeys.messages(id),
    queryFn: async ({ pageParam }) =>
      unwrap(
        await api
          .conversations(id)
          .messages.get<MessagePage>({ query: { limit: MESSAGE_PAGE_LIMIT, before: pageParam } }),
      ),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => (last.hasMore ? (last.nextCursor ?? undefined) : undefined),
  });
}

// ---------------------------------------------------------------------------------------
// Writes

/** A message the server changed takes its place in the cached pages; the list previews follow. */
function storeMessage(queryClient: QueryClient, next: ChatMessage): void {
  queryClient.setQueryData(conversationKeys.messages(next.conversationId), (data: MessagePages | undefined) =>
    insertMessage(data, next),
  );
  void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
}

export function useDeleteMessageMutation(messageId: string, callbacks: MutationCallbacks<ChatMessage> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async () => unwrap(await api.messages(messageId).delete<{ message: ChatMessage }>()).message,
    onSuccess: (next) => {
      callbacks.onSuccess?.(next);
      storeMessage(queryClient, next);
    },
    onError: callbacks.onError,
  });
}

export function useEditMessageMutation(messageId: string, callbacks: MutationCallbacks<ChatMessage, string> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (text: string) =>
      unwrap(await api.messages(messageId).patch<{ message: ChatMessage }>({ body: text })).message,
    onSuccess: (next, text) => {
      storeMessage(queryClient, next);
      callbacks.onSuccess?.(next, text);
    },
  });
}

export type OpenedConversation = { conversation: Conversation; created: boolean };

/** Opens the conversation with a user (or finds the one there is) by username. */
export function useOpenConversationMutation(callbacks: MutationCallbacks<OpenedConversation, string> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (name: string) => unwrap(await api.conversations.post<OpenedConversation>({ username: name })),
    onSuccess: (opened, name) => {
      queryClient.setQueryData(conversationQueryOptions(opened.conversation.id).queryKey, opened.conversation);
      void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
      callbacks.onSuccess?.(opened, name);
    },
  });
}

export type ConversationAction = { kind: "archive" | "unarchive" | "unmute" } | { kind: "mute"; duration: string };

/** Archives or mutes a conversation, or undoes either; the list and the unread count follow. */
export function useConversationActionMutation(
  conversationId: string | undefined,
  callbacks: MutationCallbacks<Conversation, ConversationAction> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (action: ConversationAction) => {
      const node = api.conversations(conversationId!);
      switch (action.kind) {
        case "archive":
          return unwrap(await node.archive.put<Conversation>({}));
        case "unarchive":
          return unwrap(await node.archive.delete<Conversation>());
        case "mute":
          return unwrap(await node.mute.put<Conversation>({ duration: action.duration }));
        case "unmute":
          return unwrap(await node.mute.delete<Conversation>());
      }
    },
    onSuccess: (next, action) => {
      queryClient.setQueryData(conversationQueryOptions(next.id).queryKey, next);
      void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
      void queryClient.invalidateQueries({ queryKey: conversationsUnreadKey });
      callbacks.onSuccess?.(next, action);
    },
    onError: callbacks.onError,
  });
}

// ---------------------------------------------------------------------------------------
// Cached pages

/**
 * Puts a message into cached pages (newest first): in place of the one with its id, else in
 * the first page before the first older message, so that a message from a frame and the same
 * message from a send answer never show twice.
 */
export function insertMessage(data: MessagePages | undefined, message: ChatMessage): MessagePages | undefined {
  if (!data || data.pages.length === 0) return data;
  let replaced = false;
  const pages = data.pages.map((page) => {
    const at = page.items.findIndex((x) => x.id === message.id);
    if (at < 0) return page;
    replaced = true;
    const items = page.items.slice();
    items[at] = message;
    return { ...page, items };
  });
  if (replaced) return { ...data, pages };
  const first = pages[0]!;
  const at = first.items.findIndex((x) => x.id < message.id);
  const items = first.items.slice();
  items.splice(at < 0 ? items.length : at, 0, message);
  return { ...data, pages: [{ ...first, items }, ...pages.slice(1)] };
}

/** A deleted message keeps its place and loses its content. */
export function markDeleted(data: MessagePages | undefined, messageId: string, at: Time): MessagePages | undefined {
  if (!data) return data;
  return {
    ...data,
    pages: data.pages.map((page) => ({
      ...page,
      items: page.items.map((x) =>
        x.id === messageId ? { ...x, body: null, cards: [], deletedAt: x.deletedAt ?? at } : x,
      ),
    })),
  };
}

/** Every cached message, oldest first. */
export function flatten(data: MessagePages | undefined): ChatMessage[] {
  if (!data) return [];
  const seen = new Set<string>();
  const out: ChatMessage[] = [];
  for (const page of data.pages) {
    for (const m of page.items) {
      if (seen.has(m.id)) continue;
      seen.add(m.id);
      out.push(m);
    }
  }
  return out.sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

// ---------------------------------------------------------------------------------------
// Presentation rules

/** The later of two message ids (ids sort in the order of writing); null counts as none. */
export const maxId = (a: string | null, b: string | null): string | null =>
  a === null ? b : b === null ? a : a > b ? a : b;

export type Delivery = "seen" | "delivered" | "sent";

/** Message ids sort in the order of writing, so a marker at or past an id covers it. */
export function deliveryState(
  conversation: Pick<Conversation, "otherRead" | "otherDeliveredMessageId"> | undefined,
  messageId: string,
): Delivery {
  if (conversation?.otherRead && conversation.otherRead.messageId >= messageId) return "seen";
  if (conversation?.otherDeliveredMessageId && conversation.otherDeliveredMessageId >= messageId) return "delivered";
  return "sent";
}

export type KeyAction = "send" | "newline";

/**
 * What a key press in the composer does. Enter sends (Shift+Enter breaks the line) unless the
 * user turned "send on Enter" off; then Ctrl or Cmd+Enter sends. Keys typed while an input
 * method is composing a character belong to it.
 */
export function composerKey(
  event: { key: string; shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; isComposing?: boolean },
  sendOnEnter: boolean,
): KeyAction | null {
  if (event.key !== "Enter" || event.isComposing) return null;
  if (event.ctrlKey || event.metaKey) return "send";
  if (event.shiftKey) return "newline";
  return sendOnEnter ? "send" : "newline";
}
