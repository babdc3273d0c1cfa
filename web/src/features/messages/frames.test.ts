import { afterEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { conversationKeys, flatten, type ChatMessage, type Conversation, type MessagePages } from "./api";
import { applyChatFrame, LIST_REFRESH_DEBOUNCE_MS } from "./frames";

const msg = (id: string, senderId = "u2"): ChatMessage => ({
  id,
  conversationId: "c1",
  senderId,
  kind: "text",
  body: `body ${id}`,
  cards: [],
  replyToId: null,
  clientId: null,
  reactions: [],
  photos: [],
  paymentQr: null,
  createdAt: "2026-12-12T10:00:00Z",
  updatedAt: "2026-12-12T10:00:00Z",
  editedAt: null,
  deletedAt: null,
});
const conversation = (extra: Partial<Conversation> = {}) =>
  ({
    id: "c1",
    otherUser: { id: "u2", username: "ana", name: null, online: null, lastActiveAt: null },
    unreadCount: 2,
    lastReadMessageId: "m1",
    otherRead: { messageId: "m5", at: null },
    otherDeliveredMessageId: "m5",
    ...extra,
  }) as Conversation;

function cached() {
  const client = new QueryClient();
  client.setQueryData<MessagePages>(conversationKeys.messages("c1"), {
    pages: [{ items: [msg("m2"), msg("m1", "me")], changed: [], hasMore: false, nextCursor: null }],
    pageParams: [undefined],
  });
  client.setQueryData(conversationKeys.detail("c1"), conversation());
  return client;
}
const ids = (client: QueryClient) =>
  flatten(client.getQueryData<MessagePages>(conversationKeys.messages("c1"))).map((m) => [m.id, m.body]);
const detail = (client: QueryClient) => client.getQueryData<Conversation>(conversationKeys.detail("c1"))!;

afterEach(() => vi.useRealTimers());

describe("chat frames", () => {
  it("puts new and changed messages into the open conversation and empties deleted ones", () => {
    const client = cached();
    applyChatFrame(client, { type: "message.created", data: { conversationId: "c1", message: msg("m3") } });
    applyChatFrame(client, { type: "message.created", data: { conversationId: "c1", message: msg("m3") } });
    applyChatFrame(client, {
      type: "message.updated",
      data: { conversationId: "c1", message: { ...msg("m2"), body: "changed" } },
    });
    applyChatFrame(client, {
      type: "message.deleted",
      data: { conversationId: "c1", messageId: "m1" },
      at: "2026-12-12T11:00:00Z",
    });
    expect(ids(client)).toEqual([
      ["m1", null],
      ["m2", "changed"],
      ["m3", "body m3"],
    ]);
  });

  it.each([
    [
      "the other side's newer read moves the ticks",
      { userId: "u2", messageId: "m7" },
      { otherRead: "m7", delivered: "m7", unread: 2, lastRead: "m1" },
    ],
    [
      "an older read of the other side changes nothing",
      { userId: "u2", messageId: "m3" },
      { otherRead: "m5", delivered: "m5", unread: 2, lastRead: "m1" },
    ],
    [
      "the user's own read clears the count",
      { userId: "me", messageId: "m4" },
      { otherRead: "m5", delivered: "m5", unread: 0, lastRead: "m4" },
    ],
  ])("%s", (_name, data, expected) => {
    const client = cached();
    applyChatFrame(client, {
      type: "conversation.read",
      data: { conversationId: "c1", at: "2026-12-12T11:00:00Z", ...data },
    });
    const c = detail(client);
    expect({
      otherRead: c.otherRead?.messageId,
      delivered: c.otherDeliveredMessageId,
      unread: c.unreadCount,
      lastRead: c.lastReadMessageId,
    }).toEqual(expected);
  });

  it("moves delivery forward only", () => {
    const client = cached();
    applyChatFrame(client, {
      type: "conversation.delivered",
      data: { conversationId: "c1", userId: "u2", messageId: "m3" },
    });
    expect(detail(client).otherDeliveredMessageId).toBe("m5");
    applyChatFrame(client, {
      type: "conversation.delivered",
      data: { conversationId: "c1", userId: "u2", messageId: "m9" },
    });
    expect(detail(client).otherDeliveredMessageId).toBe("m9");
  });

  it("refreshes the conversation lists once for a burst of frames", () => {
    vi.useFakeTimers();
    const client = cached();
    const spy = vi.spyOn(client, "invalidateQueries");
    for (const id of ["m3", "m4", "m5"])
      applyChatFrame(client, { type: "message.updated", data: { conversationId: "c1", message: msg(id) } });
    expect(spy).not.toHaveBeenCalledWith({ queryKey: conversationKeys.lists });
    vi.advanceTimersByTime(LIST_REFRESH_DEBOUNCE_MS);
    expect(
      spy.mock.calls.filter(([f]) => JSON.stringify(f) === JSON.stringify({ queryKey: conversationKeys.lists })),
    ).toHaveLength(1);
  });
});
