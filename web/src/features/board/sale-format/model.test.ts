import { describe, expect, it } from "vitest";
import { saleErrorText } from "./errors";
import {
  chipAmount,
  claimableQuantity,
  clockText,
  compactText,
  type MineSale,
  mineButtonText,
  mineChoice,
  nextMinBid,
  parseAmount,
  type SaleState,
  saleSummary,
} from "./model";

const money = (minor: number) => `₱${(minor / 100).toFixed(2)}`;
const mine = (over: Partial<MineSale> = {}): MineSale => ({
  priceMinor: 10_000,
  remaining: 2,
  total: 10,
  soldOut: false,
  queueLength: 0,
  queueMax: 5,
  queueFull: false,
  maxPerPerson: 5,
  ...over,
});

describe("Mine choices", () => {
  it("offers up to the limit minus what the user holds, at most 100", () => {
    expect(claimableQuantity(mine(), 1)).toBe(4);
    expect(claimableQuantity(mine({ maxPerPerson: null, total: 300 }), 0)).toBe(100);
    expect(claimableQuantity(mine({ maxPerPerson: 2 }), 3)).toBe(0);
  });

  it.each([
    ["queues the rest of 4 with 2 left", mine(), 4, true, "Mine 2 · queue 2", { quantity: 4, queueForRest: true }],
    [
      "cuts to what is left when the queue is full",
      mine({ queueFull: true }),
      4,
      true,
      "Mine ×2 · ₱200.00",
      { quantity: 4, queueForRest: false },
    ],
    ["sells one copy", mine(), 1, true, "Mine · ₱100.00", { quantity: 1, queueForRest: false }],
  ])("%s", (_name, sale, quantity, queueSwitch, text, sent) => {
    const choice = mineChoice(sale, quantity, queueSwitch);
    expect(mineButtonText(sale, choice, 0, money)).toBe(text);
    expect({ quantity: choice.quantity, queueForRest: choice.queueForRest }).toEqual(sent);
  });

  it("asks for another copy once the user won one", () => {
    expect(mineButtonText(mine(), mineChoice(mine(), 1, true), 1, money)).toBe("You got 1 · claim another");
  });
});

describe("auction amounts", () => {
  const auction = { startBidMinor: 10_000, incrementMinor: 1_000, currentBidMinor: null, nextMinBidMinor: null };
  it("proposes the start, one step over the current bid, or the server's minimum", () => {
    expect(nextMinBid(auction)).toBe(10_000);
    expect(nextMinBid({ ...auction, currentBidMinor: 15_000 })).toBe(16_000);
    expect(nextMinBid({ ...auction, currentBidMinor: 15_000, nextMinBidMinor: 17_500 })).toBe(17_500);
  });

  it("reads typed amounts and adds chip steps to them or to the minimum", () => {
    expect(parseAmount("155")).toBe(15_500);
    expect(parseAmount("155,50")).toBe(15_550);
    expect(parseAmount("1.234")).toBeNull();
    expect(chipAmount("", 16_000, 1_000, 1)).toBe(17_000);
    expect(chipAmount("200", 16_000, 1_000, 5)).toBe(25_000);
  });
});

describe("times and tile summaries", () => {
  it.each([
    [59 * 60_000 + 30_000, "59:30", "59:30"],
    [2 * 86_400_000 + 3 * 3_600_000 + 5_000, "51:00:05", "2 d 3 h"],
    [3 * 3_600_000 + 7 * 60_000, "3:07:00", "3 h 7 m"],
    [-5_000, "0:00", "0:00"],
  ])("writes %i ms as %s and %s", (ms, clock, compact) => {
    expect(clockText(ms)).toBe(clock);
    expect(compactText(ms)).toBe(compact);
  });

  const base: SaleState = {
    offerId: "o1",
    format: "auction",
    phase: "running",
    endsAt: new Date(59 * 60_000),
    currency: "PHP",
    payWithinHours: 24,
    claimPrompt: null,
    mine: null,
    dsb: null,
    auction: {
      bidCount: 2,
      currentBidMinor: 15_000,
      startBidMinor: 10_000,
      incrementMinor: 1_000,
      nextMinBidMinor: 16_000,
      buyNowAvailable: false,
      buyNowMinor: null,
      reserveMet: null,
    },
  };

  it("marks an auction ending within the hour as hot", () => {
    expect(saleSummary(base, 0, money)).toMatchObject({ main: "₱150.00", state: "Ending soon · 59:00", tone: "hot" });
    const later = { ...base, endsAt: new Date(2 * 86_400_000 + 3 * 3_600_000) };
    expect(saleSummary(later, 0, money)).toMatchObject({ state: "2 bids · 2 d 3 h", tone: "live" });
  });

  it("strikes taken and locked tiers and marks the next one", () => {
    const dsb: SaleState = {
      ...base,
      format: "dsb",
      auction: null,
      dsb: {
        tiers: [
          { tier: "dibs", priceMinor: 10_000, state: "locked" },
          { tier: "steal", priceMinor: 15_000, state: "taken" },
          { tier: "buyout", priceMinor: 30_000, state: "open" },
        ],
        nextTier: "buyout",
        highest: { kind: "steal", amountMinor: 15_000 },
        timerStarted: true,
        timerHours: 6,
      },
    };
    const summary = saleSummary(dsb, 0, money);
    expect(summary?.main).toBe("Steal ₱150.00");
    expect(summary?.tiers.map((t) => [t.tier, t.struck, t.next])).toEqual([
      ["dibs", true, false],
      ["steal", true, false],
      ["buyout", false, true],
    ]);
  });
});

describe("refusal texts", () => {
  it.each([
    [{ code: "bid_too_low", message: "bid_too_low", details: { minBidMinor: 16_000 } }, "Bid at least ₱160.00."],
    [{ code: "conflict", message: "offer_not_active" }, "This offer is no longer open."],
    [{ code: "trading_paused", message: "trading is paused" }, "Claiming and bidding are paused on your account."],
    [
      { code: "min_ratings", message: "min_ratings", details: { needed: 3, have: 0 } },
      "You need 3 ratings to join. You have 0.",
    ],
    [{ code: "network", message: "offline" }, "That didn't work. Please try again."],
  ])("explains %j", (error, text) => {
    expect(saleErrorText(error, money)).toBe(text);
  });
});
