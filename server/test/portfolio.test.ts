import { describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { convertAmount, type HeldLot, realised, seriesFrom, valueHistory } from "../src/modules/portfolio/ledger";
import { nextRoundAmount } from "../src/modules/portfolio/service";

const dayAgo = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString().slice(0, 10);

describe("portfolio arithmetic", () => {
  it.each([
    // amount, from, to, rates of the day, expected minor units
    { amount: 100, from: "PHP", to: "PHP", rates: {}, minor: 10_000 },
    { amount: 58, from: "PHP", to: "USD", rates: { PHP: 58 }, minor: 100 },
    { amount: 58, from: "PHP", to: "USD", rates: { PHP: 29 }, minor: 200 },
    { amount: 10, from: "USD", to: "JPY", rates: { JPY: 151.5 }, minor: 1515 },
    { amount: 1000, from: "JPY", to: "EUR", rates: { JPY: 150, EUR: 0.9 }, minor: 600 },
    { amount: 0.01, from: "EUR", to: "PHP", rates: { EUR: 0.92, PHP: 58.2 }, minor: 63 },
    { amount: 5, from: "PHP", to: "USD", rates: {}, minor: null },
  ])("converts $amount $from to $to at that day's rates", ({ amount, from, to, rates, minor }) => {
    expect(convertAmount(amount, from, to, { USD: 1, ...rates })).toBe(minor);
  });

  it("values each day with that day's price and rate, and counts a partly disposed lot only while held", () => {
    const lots: HeldLot[] = [
      { itemId: "a", factor: 1, quantity: 2, from: "2026-01-02", until: null, costEachMinor: 5_000 },
      // One more copy of the same lot, sold on the 3rd.
      { itemId: "a", factor: 1, quantity: 1, from: "2026-01-02", until: "2026-01-03", costEachMinor: 5_000 },
      { itemId: "b", factor: 0.85, quantity: 1, from: "2026-01-03", until: null, costEachMinor: null },
    ];
    const prices: Record<string, number> = { a: 1, b: 2 };
    const rates: Record<string, number> = { "2026-01-01": 50, "2026-01-02": 50, "2026-01-03": 60 };
    const seriesOn = seriesFrom(
      (itemId) => ({ usd: prices[itemId]!, eur: null }),
      (day) => ({ USD: 1, PHP: rates[day]! }),
      "PHP",
    );
    const points = valueHistory(lots, ["2026-01-01", "2026-01-02", "2026-01-03"], seriesOn, "PHP");
    expect(points).toEqual([
      { date: "2026-01-01", valueMinor: 0, costMinor: 0, copies: 0 },
      { date: "2026-01-02", valueMinor: 3 * 5_000, costMinor: 15_000, copies: 3 },
      // 2 × 60.00 for the kept copies, 2 × 60 × 0.85 = 102.00 for the played one.
      { date: "2026-01-03", valueMinor: 12_000 + 10_200, costMinor: 10_000, copies: 3 },
    ]);
  });

  it.each([
    { kind: "sold", quantity: 2, price: 150, priceCurrency: "PHP", costEachMinor: 10_000, gain: 10_000 },
    { kind: "sold", quantity: 1, price: 3, priceCurrency: "USD", costEachMinor: 10_000, gain: 17_400 - 10_000 },
    { kind: "gifted", quantity: 1, price: null, priceCurrency: null, costEachMinor: 2_500, gain: -2_500 },
    { kind: "sold", quantity: 1, price: null, priceCurrency: null, costEachMinor: 2_500, gain: null },
    { kind: "sold", quantity: 1, price: 10, priceCurrency: "PHP", costEachMinor: null, gain: null },
  ])("realises $kind of $quantity at $price $priceCurrency", (d) => {
    expect(realised(d, "PHP", { USD: 1, PHP: 58 }).realisedGainMinor).toBe(d.gain);
  });

  it.each([
    [0, 100],
    [99, 100],
    [100, 200],
    [1_234_56, 2_000_00],
    [6_000_00, 10_000_00],
  ])("sets the next value goal above %i minor units at %i", (value, goal) => {
    expect(nextRoundAmount(value, "PHP")).toBe(goal);
  });
});

const addCopy = async (user: TestUser, body: Record<string, unknown>) => {
  const res = await api("/v1/inventory/copies", { token: user.token, body });
  expect(res.status).toBe(201);
  return res.body.copy.id as string;
};
const get = async (user: TestUser, path: string) => {
  const res = await api(`/v1/portfolio/${path}`, { token: user.token });
  expect(res.status).toBe(200);
  return res.body;
};

describe("portfolio answers", () => {
  it("needs a session", async () => {
    for (const path of ["summary", "history", "lots", "timeline/filters"])
      expect((await api(`/v1/portfolio/${path}`)).status).toBe(401);
  });

  it("tracks cost basis, a partial sale and its realised gain through summary, lots, history and timeline", async () => {
    const user = await signUp();
    const copyId = await addCopy(user, {
      itemId: "base1-4",
      variant: "holo:unlimited",
      quantity: 3,
      acquiredAt: dayAgo(60),
      purchasePrice: 1000,
      purchaseCurrency: "PHP",
    });
    await addCopy(user, { itemId: "swsh3.5-1", variant: "holo", quantity: 1 });
    const sold = await api(`/v1/inventory/copies/${copyId}/dispose`, {
      token: user.token,
      body: { kind: "sold", quantity: 1, price: 1500, currency: "PHP", at: dayAgo(10) },
    });
    expect(sold.status).toBe(201);

    const summary = await get(user, "summary");
    expect(summary).toMatchObject({ currency: "PHP", copies: 3, costMinor: 200_000, realisedGainMinor: 50_000 });
    expect(summary.valueMinor).toBeGreaterThan(0);
    expect(Number.isInteger(summary.valueMinor)).toBe(true);

    const lots = await get(user, "lots?sort=gain");
    const charizard = lots.items.find((l: { copyId: string }) => l.copyId === copyId);
    expect(charizard).toMatchObject({ quantity: 2, costMinor: 200_000, acquiredOn: dayAgo(60) });
    expect(charizard.gainMinor).toBe(charizard.valueMinor - 200_000);

    const disposals = await get(user, "disposals");
    expect(disposals.totals).toEqual({ proceedsMinor: 150_000, costMinor: 100_000, realisedGainMinor: 50_000 });

    const history = await get(user, "history?range=90d");
    const on = (day: string) => history.points.find((p: { date: string }) => p.date === day);
    expect(history.points).toHaveLength(91);
    expect(on(dayAgo(61))).toMatchObject({ copies: 0, valueMinor: 0, costMinor: 0 });
    // All three copies between buying and selling, and the second card from the day it was added.
    expect(on(dayAgo(30))).toMatchObject({ copies: 3, costMinor: 300_000 });
    expect(on(dayAgo(0))).toMatchObject({ copies: 3, costMinor: 200_000 });

    const filters = await get(user, "timeline/filters");
    expect(filters.kinds).toEqual([
      { kind: "acquired", count: 2 },
      { kind: "disposed", count: 1 },
    ]);
    const disposed = await get(user, "timeline?kind=disposed");
    expect(disposed.items).toMatchObject([{ kind: "disposed", itemId: "base1-4", quantityChange: -1 }]);
  });

  it("keeps a pending sale's copies in the collection and lists it as pending", async () => {
    const user = await signUp();
    const copyId = await addCopy(user, { itemId: "base1-4", variant: "holo:unlimited", quantity: 2 });
    await api(`/v1/inventory/copies/${copyId}/dispose`, {
      token: user.token,
      body: { kind: "sold", quantity: 1, price: 800, currency: "PHP", pending: true },
    });
    expect(await get(user, "summary")).toMatchObject({ copies: 2, pendingCount: 1, realisedGainMinor: 0 });
    expect(await get(user, "pending")).toMatchObject({ proceedsMinor: 80_000, items: [{ status: "pending" }] });
  });

  it("refuses unknown ranges and breakdowns", async () => {
    const user = await signUp();
    expect((await api("/v1/portfolio/history?range=5y", { token: user.token })).status).toBe(400);
    expect((await api("/v1/portfolio/breakdown?by=price", { token: user.token })).status).toBe(400);
    expect(await get(user, "breakdown?by=rarity")).toEqual({ currency: "PHP", by: "rarity", groups: [] });
  });
});
