import { describe, expect, it } from "vitest";
import {
  endAfterBid,
  judgeBid,
  judgeTier,
  planMineClaim,
  SNIPE_WINDOW_MS,
  suggestedEnd,
  tierStates,
} from "../src/modules/sales/rules";

// The decisions of each sale format, judged without a server.

const MIN = 60_000;
const refusal = (run: () => unknown): string => {
  try {
    run();
    return "ok";
  } catch (err) {
    return (err as { code: string }).code;
  }
};

describe("auction rules", () => {
  const end = 1_000 * MIN;
  const auction = {
    startMinor: 10_000,
    incrementMinor: 1_000,
    buyNowMinor: 50_000,
    currentMinor: null,
    bidCount: 0,
    endsAt: end,
  };

  it.each([
    ["below the start", auction, 9_999, false, "bid_too_low"],
    ["at the start", auction, 10_000, false, "ok"],
    ["at buy now while it is offered", auction, 50_000, false, "bid_over_buy_now"],
    ["one step short", { ...auction, currentMinor: 15_000, bidCount: 3 }, 15_999, false, "bid_too_low"],
    ["one step up", { ...auction, currentMinor: 15_000, bidCount: 3 }, 16_000, false, "ok"],
    ["above buy now once it is gone", { ...auction, currentMinor: 15_000, bidCount: 3 }, 90_000, false, "ok"],
    ["from the leader", { ...auction, currentMinor: 15_000, bidCount: 1 }, 30_000, true, "already_highest"],
  ])("judges a bid %s", (_name, state, amount, leads, expected) => {
    expect(refusal(() => judgeBid(state, amount, end - 60 * MIN, leads))).toBe(expected);
  });

  it("refuses bids at and after the end", () => {
    expect(refusal(() => judgeBid(auction, 20_000, end, false))).toBe("round_ended");
  });

  it.each([
    ["45 minutes before the end", 45, end],
    ["30 minutes and 1 ms before", 30.00002, end],
    ["exactly 30 minutes before", 30, end],
    ["29 minutes before", 29, end + MIN],
    ["1 ms before", 0.00002, end + SNIPE_WINDOW_MS - 1],
  ])("moves the end for a bid %s", (_name, minutesLeft, expected) => {
    const now = end - Math.round(minutesLeft * MIN);
    expect(endAfterBid(end, now)).toBe(expected);
  });
});

describe("Dibs · Steal · Buyout rules", () => {
  it("locks the tiers below the highest claim", () => {
    expect(tierStates(null)).toEqual({ dibs: "open", steal: "open", buyout: "open" });
    expect(tierStates("steal")).toEqual({ dibs: "locked", steal: "taken", buyout: "open" });
  });

  it.each([
    [null, "dibs", null, "ok"],
    ["dibs", "dibs", 5 * MIN, "tier_taken"],
    ["steal", "dibs", 5 * MIN, "tier_locked"],
    ["steal", "buyout", 5 * MIN, "ok"],
    ["dibs", "steal", 0, "round_ended"],
  ] as const)("with %s held, a %s claim is %s", (highest, tier, endsIn, expected) => {
    expect(refusal(() => judgeTier(highest, tier, endsIn === null ? null : endsIn, 6, 0))).toBe(expected);
  });

  it("starts the timer with the first claim and ends at once on buyout", () => {
    expect(judgeTier(null, "dibs", null, 6, 1000)).toEqual({ endsAt: 1000 + 6 * 3_600_000, endsNow: false });
    expect(judgeTier("dibs", "buyout", 5000, 6, 1000)).toEqual({ endsAt: 5000, endsNow: true });
  });
});

describe("Mine rules", () => {
  const base = { queueForRest: true, remaining: 2, held: 1, maxPerPerson: 5, queueLength: 0, alreadyQueued: false };
  it.each([
    ["takes what is left and queues the rest", { quantity: 4 }, { now: 2, queued: 2 }],
    ["cuts the claim to what is left without the queue", { quantity: 4, queueForRest: false }, { now: 2, queued: 0 }],
    ["queues a whole claim once sold out", { quantity: 1, remaining: 0 }, { now: 0, queued: 1 }],
    ["keeps the limit per person", { quantity: 5 }, "max_per_person"],
    ["refuses a full queue whole", { quantity: 4, queueLength: 5 }, "queue_full"],
    ["refuses a second place in line", { quantity: 3, alreadyQueued: true }, "already_queued"],
  ])("%s", (_name, input, expected) => {
    const run = () => planMineClaim({ ...base, ...input });
    if (typeof expected === "string") expect(refusal(run)).toBe(expected);
    else expect(run()).toEqual(expected);
  });
});

describe("suggested end", () => {
  it("suggests 21:00 in Manila three days on", () => {
    expect(suggestedEnd(Date.parse("2026-03-01T10:00:00Z")).toISOString()).toBe("2026-03-04T13:00:00.000Z");
    expect(suggestedEnd(Date.parse("2026-03-01T14:00:00Z")).toISOString()).toBe("2026-03-05T13:00:00.000Z");
  });
});
