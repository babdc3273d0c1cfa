import { describe, expect, it } from "vitest";
import type { Deal } from "./api";
import { clock, codeDigits, nextSteps, panelActions, payByState, ratingReady } from "./timeline";

// What a deal shows: its next steps, its buttons and its pay-by state.

const NOW = Date.parse("2026-05-01T10:00:00.000Z");
const steps = {
  payer: true,
  paidAt: null,
  paymentReceivedAt: null,
  iGive: false,
  theyGive: true,
  myShipment: null,
  theirShipment: null,
  receivedAt: null,
  myMetAt: null,
  theirMetAt: null,
};
const deal = (over: Partial<Deal> = {}): Deal =>
  ({
    id: "d1",
    proposalId: "p1",
    status: "confirmed",
    role: "buyer",
    deliveryMode: null,
    actions: [],
    steps,
    payBy: null,
    ratingGiven: null,
    ratingWindowEndsAt: null,
    ...over,
  }) as unknown as Deal;

describe("next steps", () => {
  it.each([
    ["no delivery mode yet, seller side", deal({ steps: { ...steps, payer: false } }), ["delivery", "meetup", "done"]],
    [
      "both met",
      deal({ deliveryMode: "meetup", steps: { ...steps, myMetAt: new Date(), theirMetAt: new Date() } }),
      ["done"],
    ],
    ["shipping, unpaid buyer", deal({ deliveryMode: "shipping" }), ["payment", "shipping", "receipt", "done"]],
    [
      "shipping, shipped",
      deal({
        deliveryMode: "shipping",
        steps: { ...steps, paymentReceivedAt: new Date(), theirShipment: { at: new Date(), courier: "jnt" } as never },
      }),
      ["receipt", "done"],
    ],
    ["a deal without a proposal", deal({ proposalId: null }), []],
    ["a completed deal", deal({ status: "completed" }), []],
  ])("%s", (_name, d, expected) => {
    expect(nextSteps(d)).toEqual(expected);
  });
});

describe("action panel buttons", () => {
  it("shows only asking when both cancelling kinds are listed and leaves out the blocks' own actions", () => {
    const d = deal({
      actions: ["paid", "request_cancel", "cancel", "no_payment", "combine", "accept_reschedule", "report"],
    });
    expect(panelActions(d, NOW)).toEqual(["paid", "request_cancel", "report"]);
    expect(panelActions(d, NOW, ["report"])).toEqual(["paid", "request_cancel"]);
  });

  it("offers rating only while it can still be given or edited", () => {
    const rate = { actions: ["rate"] as Deal["actions"], status: "completed" as const };
    expect(panelActions(deal({ ...rate, ratingWindowEndsAt: new Date(NOW + 1000) }), NOW)).toEqual(["rate"]);
    expect(panelActions(deal({ ...rate, ratingWindowEndsAt: new Date(NOW - 1000) }), NOW)).toEqual([]);
    const given = { id: "r", stars: 5, comment: null, tags: [], editableUntil: new Date(NOW - 1) };
    expect(panelActions(deal({ ...rate, ratingGiven: given }), NOW)).toEqual([]);
  });
});

describe("small rules", () => {
  it.each([
    [NOW + 3 * 3_600_000, "ok"],
    [NOW + 3_600_000, "urgent"],
    [NOW - 1, "overdue"],
  ])("a pay-by time at %s is %s", (at, expected) => {
    expect(payByState(deal({ payBy: { at: new Date(at), state: "open" } }), NOW)).toBe(expected);
  });

  it("hides paid deadlines, keeps only typed digits and counts down in m:ss", () => {
    expect(payByState(deal({ payBy: { at: new Date(NOW - 1), state: "paid" } }), NOW)).toBeNull();
    expect(codeDigits("12a3-45 67")).toBe("123456");
    expect(clock(65_000)).toBe("1:05");
    expect(clock(-5)).toBe("0:00");
  });

  it("needs a negative tag and 20 characters for a low rating", () => {
    expect(ratingReady(2, 1, "x".repeat(19))).toBe(false);
    expect(ratingReady(2, 1, "x".repeat(20))).toBe(true);
    expect(ratingReady(2, 0, "x".repeat(40))).toBe(false);
    expect(ratingReady(5, 0, "")).toBe(true);
    expect(ratingReady(0, 0, "")).toBe(false);
  });
});
