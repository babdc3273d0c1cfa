import { beforeEach, describe, expect, it } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import { renderHook } from "@testing-library/react";
import { deliveredFrame } from "@/features/realtime";
import { conversationKeys, type Conversation } from "./api";
import { applyLiveFrame, resetLiveForTests, typingUntil, useTyping } from "./live";

const NOW = Date.parse("2026-12-12T10:00:00Z");

beforeEach(() => resetLiveForTests());

describe("typing", () => {
  it.each([
    ["a near expiry is kept", "2026-12-12T10:00:03Z", NOW + 3_000],
    ["a far one is capped at six seconds", "2026-12-12T11:00:00Z", NOW + 6_000],
    ["a missing one lasts six seconds", undefined, NOW + 6_000],
  ])("%s", (_name, expiresAt, until) => {
    expect(typingUntil(expiresAt, NOW)).toBe(until);
  });

  it("shows the other side typing until their message arrives, and never the user's own typing", () => {
    const client = new QueryClient();
    const typing = renderHook(() => useTyping("c1"));
    applyLiveFrame(
      client,
      {
        type: "typing",
        data: { conversationId: "c1", userId: "me", expiresAt: new Date(Date.now() + 5000).toISOString() },
      },
      "me",
    );
    typing.rerender();
    expect(typing.result.current).toBe(false);
    applyLiveFrame(
      client,
      {
        type: "typing",
        data: { conversationId: "c1", userId: "u2", expiresAt: new Date(Date.now() + 5000).toISOString() },
      },
      "me",
    );
    typing.rerender();
    expect(typing.result.current).toBe(true);
    applyLiveFrame(
      client,
      { type: "message.created", data: { conversationId: "c1", message: { id: "m1", senderId: "u2" } } },
      "me",
    );
    typing.rerender();
    expect(typing.result.current).toBe(false);
  });
});

const conversationWith = (id: string, otherUser: Conversation["otherUser"]): Conversation => ({
  id,
  kind: "direct",
  offerId: null,
  role: null,
  otherUser,
  lastMessage: null,
  lastMessageAt: null,
  unreadCount: 0,
  archived: false,
  archivedAt: null,
  muted: false,
  mutedUntil: null,
  lastReadMessageId: null,
  otherRead: null,
  otherDeliveredMessageId: null,
  blocked: false,
  canSend: true,
  tipDismissed: false,
  createdAt: "2026-01-01T00:00:00Z",
});

describe("presence", () => {
  it("updates the other person in the cached conversation and in every cached list", () => {
    const client = new QueryClient();
    const conversation = conversationWith("c1", {
      id: "u2",
      username: "ana",
      name: null,
      online: false,
      lastActiveAt: null,
    });
    const other = conversationWith("c2", { id: "u3", username: "ben", name: null, online: false, lastActiveAt: null });
    client.setQueryData(conversationKeys.detail("c1"), conversation);
    client.setQueryData(conversationKeys.list("all", ""), {
      pages: [{ items: [conversation, other] }],
      pageParams: [undefined],
    });
    applyLiveFrame(
      client,
      { type: "presence", data: { userId: "u2", online: true, lastActiveAt: "2026-12-12T10:00:00Z" } },
      "me",
    );
    expect(client.getQueryData<Conversation>(conversationKeys.detail("c1"))!.otherUser.online).toBe(true);
    const list = client.getQueryData<{ pages: Array<{ items: Conversation[] }> }>(conversationKeys.list("all", ""))!;
    expect(list.pages[0]!.items.map((c) => c.otherUser.online)).toEqual([true, false]);
  });
});

describe("delivery reports", () => {
  it.each([
    [
      "a message from someone else is reported",
      { conversationId: "c1", message: { id: "m1", senderId: "u2" } },
      { type: "delivered", conversationId: "c1", messageId: "m1" },
    ],
    ["the user's own message is not", { conversationId: "c1", message: { id: "m1", senderId: "me" } }, null],
    ["a frame without a message id is not", { conversationId: "c1", message: { senderId: "u2" } }, null],
  ])("%s", (_name, data, expected) => {
    expect(deliveredFrame({ type: "message.created", data }, "me")).toEqual(expected);
  });
});
