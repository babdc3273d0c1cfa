import { groupByDay } from "./time";
import { describe, expect, it } from "vitest";
import {
  composerKey,
  deliveryState,
  flatten,
  insertMessage,
  markDeleted,
  type ChatMessage,
  type MessagePages,
} from "./api";

const msg = (id: string, extra: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  conversationId: "c1",
  senderId: "u1",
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
  ...extra,
});
// Pages newest first, each page newest first, as the server answers them.
const pages = (...ids: string[][]): MessagePages => ({
  pages: ids.map((p) => ({ items: p.map((id) => msg(id)), changed: [], hasMore: false, nextCursor: null })),
  pageParams: ids.map(() => undefined),
});
const ids = (data: MessagePages | undefined) => data!.pages.map((p) => p.items.map((x) => x.id));

describe("cached message pages", () => {
  it.each([
    ["a newer message goes first", [["c", "b"], ["a"]], "d", [["d", "c", "b"], ["a"]]],
    ["one between others keeps the order", [["d", "b"], ["a"]], "c", [["d", "c", "b"], ["a"]]],
    ["an older one than the first page ends it", [["d", "c"]], "a", [["d", "c", "a"]]],
    ["a known id is replaced, not added", [["c", "b"], ["a"]], "a", [["c", "b"], ["a"]]],
  ])("%s", (_name, before, id, after) => {
    const next = insertMessage(pages(...before), msg(id, { body: "new" }));
    expect(ids(next)).toEqual(after);
    expect(flatten(next).find((x) => x.id === id)!.body).toBe("new");
  });

  it("leaves a list that was never loaded alone, so a refetch fills it", () => {
    expect(insertMessage(undefined, msg("a"))).toBeUndefined();
  });

  it("empties a deleted message but keeps its place and first deletion time", () => {
    const data = insertMessage(
      pages(["b", "a"]),
      msg("b", {
        cards: [
          {
            itemId: "x",
            copyId: null,
            name: "X",
            number: null,
            setId: "s",
            language: "en",
            variant: null,
            condition: null,
          },
        ],
      }),
    );
    const once = markDeleted(data, "b", "2026-12-12T11:00:00Z");
    const twice = markDeleted(once, "b", "2026-12-12T12:00:00Z");
    expect(flatten(twice).map((x) => [x.id, x.body, x.cards.length, x.deletedAt])).toEqual([
      ["a", "body a", 0, null],
      ["b", null, 0, "2026-12-12T11:00:00Z"],
    ]);
  });

  it("flattens pages oldest first without doubles from overlapping pages", () => {
    expect(flatten(pages(["c", "b"], ["b", "a"])).map((x) => x.id)).toEqual(["a", "b", "c"]);
  });
});

describe("delivery ticks", () => {
  it.each([
    [{ otherRead: { messageId: "m5", at: null }, otherDeliveredMessageId: "m5" }, "m5", "seen"],
    [{ otherRead: { messageId: "m4", at: null }, otherDeliveredMessageId: "m5" }, "m5", "delivered"],
    [{ otherRead: { messageId: "m4", at: null }, otherDeliveredMessageId: "m4" }, "m5", "sent"],
    // Read receipts turned off: only delivery is known.
    [{ otherRead: null, otherDeliveredMessageId: "m9" }, "m5", "delivered"],
    [{ otherRead: null, otherDeliveredMessageId: null }, "m5", "sent"],
  ] as const)("%j for %s is %s", (conversation, id, state) => {
    expect(deliveryState(conversation, id)).toBe(state);
  });
});

describe("days in the user's zone", () => {
  it("splits by the calendar day where the user lives, not UTC", () => {
    const list = [
      { createdAt: "2026-12-11T15:30:00Z" }, // 23:30 in Manila
      { createdAt: "2026-12-11T16:30:00Z" }, // 00:30 the next day in Manila
      { createdAt: new Date("2026-12-11T20:00:00Z") },
    ];
    expect(groupByDay(list, "Asia/Manila", "en").map((g) => [g.day, g.items.length])).toEqual([
      ["2026-12-11", 1],
      ["2026-12-12", 2],
    ]);
    expect(groupByDay(list, "UTC", "en").map((g) => [g.day, g.items.length])).toEqual([["2026-12-11", 3]]);
  });

  it("falls back to the device's zone for a zone name it does not know", () => {
    expect(groupByDay([{ createdAt: "2026-12-11T12:00:00Z" }], "Mars/Olympus", "en")).toHaveLength(1);
  });
});

describe("composer keys", () => {
  const key = (
    k: string,
    mods: Partial<{ shiftKey: boolean; ctrlKey: boolean; metaKey: boolean; isComposing: boolean }> = {},
  ) => ({ key: k, shiftKey: false, ctrlKey: false, metaKey: false, ...mods });
  it.each([
    [key("Enter"), true, "send"],
    [key("Enter", { shiftKey: true }), true, "newline"],
    [key("Enter"), false, "newline"],
    [key("Enter", { ctrlKey: true }), false, "send"],
    [key("Enter", { metaKey: true }), false, "send"],
    [key("Enter", { isComposing: true }), true, null],
    [key("a"), true, null],
  ] as const)("%j with send on Enter %s: %s", (event, sendOnEnter, action) => {
    expect(composerKey(event, sendOnEnter)).toBe(action);
  });
});
