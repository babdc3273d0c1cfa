import { describe, expect, it } from "vitest";
import type { CatalogItem, Lot, PricePoint } from "./api";
import { addLotToCache, browseRequest, cardsSearch } from "./api";
import { chartGeometry, setProgress, setTiles } from "./model";

const card = (id: string, number: string, variants: string[], extra: Partial<CatalogItem> = {}): CatalogItem => ({
  id,
  kind: "card",
  name: `Card ${number}`,
  language: "en",
  setId: "base1",
  setName: "Base Set",
  seriesId: "base",
  setType: "main",
  number,
  rarity: "Common",
  category: "Pokemon",
  illustrator: null,
  hp: null,
  stage: null,
  dexIds: [],
  types: [],
  variants,
  regulationMark: null,
  productType: null,
  barcode: null,
  releaseDate: "1999-01-09",
  price: null,
  ...extra,
});

// A small set: a first-edition card, a card without stamps, and a secret rare numbered past the set.
const set = {
  cards: [
    card("c10", "10", ["normal:first-edition", "normal:unlimited"], {
      name: "Mewtwo",
      price: {
        usd: 30,
        source: "tcgplayer",
        basis: "market",
        flags: { estimatedFromCardmarket: false, allLanguages: false },
      },
    }),
    card("c2", "2", ["holo"], { name: "Blastoise", rarity: "Rare Holo" }),
    card("c103", "103", ["holo:unlimited"], { name: "Alakazam" }),
  ],
  sealed: [card("box", "", ["sealed"], { kind: "sealed", number: null })],
};

describe("set page tiles", () => {
  const owned = new Map([
    ["c10", ["normal:unlimited"]],
    ["c2", ["holo"]],
  ]);

  it("orders numbers as people read them and by price with unpriced cards last", () => {
    const ids = (sort: "number" | "price") =>
      setTiles(set, null, { tab: "cards", view: "stacked", sort, collect: "cards" }).map((t) => t.item.id);
    expect(ids("number")).toEqual(["c2", "c10", "c103"]);
    expect(ids("price")).toEqual(["c10", "c2", "c103"]);
  });

  it.each([
    // collect, edition, missing tiles as item|variant
    ["cards", undefined, ["c103|"]],
    ["variants", undefined, ["c10|normal:first-edition", "c103|holo:unlimited"]],
    // Owning the unlimited Mewtwo does not complete a first-edition hunt.
    ["cards", "first-edition", ["c10|"]],
    ["variants", "unlimited", ["c103|holo:unlimited"]],
  ] as const)("missing counted by %s with printing %s", (collect, edition, expected) => {
    const tiles = setTiles(set, owned, { tab: "missing", view: "stacked", sort: "number", collect, edition });
    expect(tiles.map((t) => `${t.item.id}|${t.variant ?? ""}`)).toEqual(expected);
  });

  it("shows no missing cards while the holdings are unknown, rather than the whole set", () => {
    expect(setTiles(set, null, { tab: "missing", view: "stacked", sort: "number", collect: "cards" })).toEqual([]);
  });

  it("counts progress the same way as the missing tab", () => {
    expect(setProgress(set, owned, "cards")).toEqual({ owned: 2, total: 3 });
    expect(setProgress(set, owned, "variants")).toEqual({ owned: 2, total: 4 });
    expect(
      setTiles(set, owned, { tab: "sealed", view: "variants", sort: "number", collect: "cards" }).map((t) => t.variant),
    ).toEqual(["sealed"]);
  });
});

describe("price chart", () => {
  const points: PricePoint[] = [
    { date: "2026-11-01", usd: 10, eur: 9 },
    { date: "2026-11-11", usd: null, eur: null },
    { date: "2026-11-21", usd: 20, eur: 18 },
  ];

  it("places points in the box, skipping days without a price, in the shown currency", () => {
    const chart = chartGeometry(points, "PHP", { PHP: 50 }, 100, 50, 0)!;
    expect(chart.points.map((p) => [p.x, p.y, p.amount])).toEqual([
      [0, 50, 500],
      [100, 0, 1000],
    ]);
    expect(chart.path).toBe("M0 50 L100 0");
    expect(chart.currency).toBe("PHP");
  });

  it("follows the European market for CHF and falls back to dollars without a rate", () => {
    const chf = chartGeometry(points, "CHF", { CHF: 0.9, EUR: 0.9 }, 100, 50)!;
    expect(chf.min).toBeCloseTo(9);
    expect(chf.max).toBeCloseTo(18);
    expect(chartGeometry(points, "SGD", {}, 100, 50)!.currency).toBe("USD");
  });

  it("draws a flat or single-day history in the middle instead of failing", () => {
    const one = chartGeometry([{ date: "2026-11-01", usd: 5, eur: null }], "USD", {}, 100, 50, 0)!;
    expect(one.points[0]).toMatchObject({ x: 50, y: 25 });
    expect(chartGeometry([{ date: "2026-11-01", usd: null, eur: null }], "USD", {}, 100, 50)).toBeNull();
  });
});

describe("cards & products", () => {
  it("keeps good filters from the address and drops bad ones", () => {
    expect(cardsSearch.parse({ q: 151, kind: "box", lang: "ja", sort: "cheapest", rarity: "x".repeat(81) })).toEqual({
      q: "151",
      lang: "ja",
    });
    expect(browseRequest({ set: "base1", rarity: "Rare", type: "Fire", kind: "card" }, "c1")).toEqual({
      filter: { kind: "card", setIds: ["base1"], rarities: ["Rare"], types: ["Fire"] },
      sort: "release_desc",
      lang: "en",
      limit: 30,
      cursor: "c1",
    });
  });

  it("adds a new lot to the cached lots once, even when the answer is a replay", () => {
    const lot = { id: "l1", itemId: "c2", quantity: 2, reservedQuantity: 0 } as Lot;
    const once = addLotToCache(undefined, lot, "c2");
    expect(once).toMatchObject({ quantity: 2, items: [lot] });
    expect(addLotToCache(once, lot, "c2")).toBe(once);
  });
});
