import { describe, expect, it } from "vitest";
import { messageNotice } from "./message-notices";

const frame = (message: Record<string, unknown>, type = "message.created") => ({
  type,
  data: {
    conversationId: "c1",
    message: { conversationId: "c1", senderId: "ana", body: "Still trading?", ...message },
  },
});
const ana = () => ({ username: "ana", name: "Ana" });

describe("a notice for a new message", () => {
  it.each([
    ["from someone else, elsewhere", frame({}), "/dashboard", "@ana: Still trading?"],
    ["on the list of conversations", frame({}), "/messages", "@ana: Still trading?"],
    ["while another conversation is open", frame({}), "/messages/c2", "@ana: Still trading?"],
    ["while its own conversation is open", frame({}), "/messages/c1", null],
    ["of the user's own message", frame({ senderId: "me" }), "/dashboard", null],
    ["for an edit rather than a new message", frame({}, "message.updated"), "/dashboard", null],
    ["with only cards", frame({ body: null, cards: [{}, {}] }), "/dashboard", "@ana: Shared cards (2)"],
    ["with a long body, cut short", frame({ body: `${"a".repeat(100)}` }), "/dashboard", `@ana: ${"a".repeat(79)}…`],
  ])("%s", (_case, f, pathname, expected) => {
    expect(messageNotice(f, "me", pathname, ana)?.text ?? null).toBe(expected);
  });

  it("reads without a name when the sender is not cached", () => {
    expect(messageNotice(frame({}), "me", "/dashboard", () => null)).toEqual({
      conversationId: "c1",
      text: "New message: Still trading?",
    });
  });
});
