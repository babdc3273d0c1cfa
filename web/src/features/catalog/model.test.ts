import { describe, expect, it } from "vitest";
import type { CatalogItem, Lot, PricePoint } from "./api";
import { addLotToCache, browseRequest, cardsSearch } from "./api";
import type { CatalogSet } from "./api";
import { chartGeometry, groupSets, printingScale, scaledPrice, setProgress, setTiles } from "./model";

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
    // A typed search goes with every filter, ranked by best match unless an order is chosen.
    expect(browseRequest({ q: "charizard 4", set: "base1", rarity: "Rare" })).toMatchObject({
      q: "charizard 4",
      filter: { setIds: ["base1"], rarities: ["Rare"] },
      sort: "relevance",
    });
    expect(browseRequest({ q: "charizard", sort: "price_desc" }).sort).toBe("price_desc");
  });

  it("adds a new lot to the cached lots once, even when the answer is a replay", () => {
    const lot = { id: "l1", itemId: "c2", quantity: 2, reservedQuantity: 0 } as Lot;
    const once = addLotToCache(undefined, lot, "c2");
    expect(once).toMatchObject({ quantity: 2, items: [lot] });
    expect(addLotToCache(once, lot, "c2")).toBe(once);
  });
});

describe("printing and grade prices", () => {
  const charizard = card("base1-4", "4", ["holo:unlimited", "holo:shadowless:first-edition"], {
    price: {
      usd: 200,
      source: "tcgplayer",
      basis: "market",
      flags: { estimatedFromCardmarket: false, allLanguages: false },
      cardmarket: { eur: 180, allLanguages: false },
    },
    variantPrices: [
      { variant: "holo:unlimited", usd: 200, eur: 180 },
      { variant: "holo:shadowless:first-edition", usd: 2000, eur: 1800 },
    ],
  });

  it("prices the chosen printing and grade from the headline price, both markets alike", () => {
    const raw = printingScale(charizard, "holo:unlimited", "raw");
    const first = printingScale(charizard, "holo:shadowless:first-edition", "raw");
    const psa10 = printingScale(charizard, "holo:unlimited", "PSA:10");
    const psa9 = printingScale(charizard, "holo:unlimited", "PSA:9");
    expect(raw).toBe(1);
    expect(first).toBe(10);
    expect(psa10).toBeGreaterThan(psa9);
    expect(psa9).toBeGreaterThan(raw);
    expect(scaledPrice(charizard.price, first)).toMatchObject({ usd: 2000, cardmarket: { eur: 1800 } });
    // A printing the answer does not price falls back to the item's price.
    expect(printingScale(charizard, "holo:jumbo", "raw")).toBe(1);
    expect(scaledPrice(null, 3)).toBeNull();
  });
});

describe("sets list", () => {
  const set = (id: string, languages: string[], seriesId = "base"): CatalogSet => ({
    id,
    name: id,
    names: {},
    seriesId,
    releaseDate: null,
    officialCount: null,
    cardCount: 1,
    abbreviation: null,
    setType: "main",
    languages,
  });

  it("groups by language, the user's languages first, then by series", () => {
    const sets = [set("base1", ["en"]), set("PMCG1", ["ja"], "PMCG"), set("fr1", ["fr"]), set("miscp", ["en", "ja"])];
    const series = [
      { id: "base", name: "Base" },
      { id: "PMCG", name: "Pokémon Card Game" },
    ];
    const groups = groupSets(sets, series, ["ja", "en"], "");
    expect(groups.map((g) => g.code)).toEqual(["ja", "en", "fr"]);
    expect(groups[0].series.map((s) => [s.name, s.sets.map((x) => x.id)])).toEqual([
      ["Pokémon Card Game", ["PMCG1"]],
      ["Base", ["miscp"]],
    ]);
    expect(groupSets(sets, series, ["en"], "PMCG").map((g) => g.code)).toEqual(["ja"]);
  });
});
