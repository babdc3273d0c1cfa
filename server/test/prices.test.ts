import { describe, expect, it } from "vitest";
import { copyValueFactor } from "@quorvel/domain";
import { priceModel } from "../src/seed/prices";
import { api } from "./helpers";

type Item = { id: string; price: { usd: number } | null; variantPrices: Array<{ variant: string; usd: number }> };

const items = new Map<string, Item>();
async function item(id: string): Promise<Item> {
  if (!items.has(id)) items.set(id, (await api(`/v1/catalog/items/${id}`)).body as Item);
  return items.get(id)!;
}
const usd = async (id: string) => (await item(id)).price!.usd;
async function variantUsd(id: string, variant: string): Promise<number> {
  const found = (await item(id)).variantPrices.find((v) => v.variant === variant);
  if (!found) throw new Error(`${id} has no variant ${variant}`);
  return found.usd;
}

describe("price model", () => {
  // Each case: a price that a collector expects to be clearly above another.
  it.each([
    ["Base Set Charizard above Base Set Chansey", () => usd("base1-4"), () => usd("base1-3")],
    ["Base Set Charizard above Base Set Blastoise", () => usd("base1-4"), () => usd("base1-2")],
    ["Base Set Chansey (holo) above Base Set Pikachu (common)", () => usd("base1-3"), () => usd("base1-58")],
    ["Base Set Pikachu above a modern common", () => usd("base1-58"), () => usd("sv01-001")],
    ["Umbreon VMAX alternate art above its regular print", () => usd("swsh7-215"), () => usd("swsh7-95")],
    [
      "1st edition shadowless above unlimited",
      () => variantUsd("base1-4", "holo:shadowless:first-edition"),
      () => variantUsd("base1-4", "holo:unlimited"),
    ],
    [
      "shadowless above unlimited",
      () => variantUsd("base1-4", "holo:shadowless"),
      () => variantUsd("base1-4", "holo:unlimited"),
    ],
    [
      "reverse holo above the plain print",
      () => variantUsd("sv01-001", "reverse"),
      () => variantUsd("sv01-001", "normal"),
    ],
    [
      "a vintage booster box above a modern one",
      () => usd("sealed-base1-booster_box"),
      () => usd("sealed-sv01-booster_box"),
    ],
    [
      "a booster box above one of its packs",
      () => usd("sealed-sv01-booster_box"),
      () => usd("sealed-sv01-booster_pack"),
    ],
  ])("%s", async (_, higher, lower) => {
    expect(await higher()).toBeGreaterThan(await lower());
  });

  it("values graded copies above raw ones, and raw copies by condition", () => {
    const vintage = "1999-01-09";
    const order = [
      { grader: "BGS", grade: 10 },
      { grader: "PSA", grade: 10 },
      { grader: "PSA", grade: 9 },
      { grader: "CGC", grade: 9 },
      { condition: "NM" },
      { condition: "LP" },
      { condition: "MP" },
      { condition: "HP" },
      { condition: "DMG" },
    ].map((copy) => copyValueFactor(copy, vintage));
    expect([...order].sort((a, b) => b - a)).toEqual(order);
    expect(new Set(order).size).toBe(order.length);
    // A gem-mint vintage card carries a larger premium than a modern one.
    expect(copyValueFactor({ grader: "PSA", grade: 10 }, vintage)).toBeGreaterThan(
      copyValueFactor({ grader: "PSA", grade: 10 }, "2023-03-31"),
    );
  });

  it("answers years of history, in order, from the same walk as the recorded weeks", async () => {
    const all = (await api("/v1/catalog/items/base1-4/price-history?range=all")).body;
    const dates: string[] = all.points.map((p: { date: string }) => p.date);
    expect(dates[0] < "2020-01-01").toBe(true);
    expect([...new Set(dates)].sort()).toEqual(dates);
    const year = (await api("/v1/catalog/items/base1-4/price-history?range=1y")).body.points;
    expect(year.length).toBeGreaterThanOrEqual(50);
    // Where the model's weeks meet the recorded ones there is no jump: a walk, not a splice.
    const step = year.findIndex((p: { usd: number }, i: number) => i > 0 && p.usd / year[i - 1].usd > 3);
    expect(step).toBe(-1);
  });

  it("walks a history of years that is deterministic, moves and has no price before release", () => {
    const input = { id: "base1-4", kind: "card" as const, rarity: "Rare", productType: null, language: "en" };
    const a = priceModel({ ...input, releaseDate: "1999-01-09", holoOnly: true, dexIds: [6] });
    const b = priceModel({ ...input, releaseDate: "1999-01-09", holoOnly: true, dexIds: [6] });
    const weeks = Array.from({ length: 5 * 52 }, (_, i) => new Date(Date.UTC(2021, 0, 4) + i * 7 * 86_400_000));
    const series = weeks.map((d) => a.usdOn(d.toISOString().slice(0, 10))!);
    expect(series).toEqual(weeks.map((d) => b.usdOn(d.toISOString().slice(0, 10))));
    // Not a wave around one level: the lowest and highest weeks lie far apart.
    expect(Math.max(...series) / Math.min(...series)).toBeGreaterThan(1.5);
    const fresh = priceModel({ ...input, id: "x-1", releaseDate: "2026-06-01" });
    expect(fresh.usdOn("2026-05-01")).toBeNull();
    expect(fresh.usdOn("2026-07-01")).toBeGreaterThan(0);
  });
});
