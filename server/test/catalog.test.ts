import { describe, expect, it } from "vitest";
import { api } from "./helpers";
import { metaRecord } from "@quorvel/domain";

describe("catalogue search", () => {
  it("finds names by word prefixes, accents folded, exact names first", async () => {
    const res = await api("/v1/catalog/search?q=pikachu&limit=5");
    expect(res.status).toBe(200);
    expect(res.body.items).toHaveLength(5);
    expect(res.body.items[0].name).toBe("Pikachu");
    expect(res.body.total).toBeGreaterThan(100);
    const accented = await api("/v1/catalog/search?q=pok%C3%A9mon%20center&limit=3");
    const plain = await api("/v1/catalog/search?q=POKEMON%20center&limit=3");
    expect(accented.body.items.map((i: { id: string }) => i.id)).toEqual(
      plain.body.items.map((i: { id: string }) => i.id),
    );
    expect(plain.body.items.length).toBeGreaterThan(0);
  });

  it("searches Japanese names by part of the name and narrows by language and kind", async () => {
    const ja = await api(`/v1/catalog/search?q=${encodeURIComponent("ピカチュ")}&lang=ja&limit=3`);
    expect(ja.body.items.length).toBeGreaterThan(0);
    expect(
      ja.body.items.every(
        (i: { language: string; name: string }) => i.language === "ja" && i.name.includes("ピカチュ"),
      ),
    ).toBe(true);
    const sealed = await api("/v1/catalog/search?q=booster%20box&kind=sealed&limit=3");
    expect(
      sealed.body.items.every(
        (i: { kind: string; barcode: string }) => i.kind === "sealed" && /^\d{13}$/.test(i.barcode),
      ),
    ).toBe(true);
  });

  it("pages through every result exactly once", async () => {
    const first = await api("/v1/catalog/search?q=charizard&limit=100");
    const all: string[] = first.body.items.map((i: { id: string }) => i.id);
    let cursor = first.body.nextCursor;
    while (cursor) {
      const page = await api(`/v1/catalog/search?q=charizard&limit=100&cursor=${cursor}`);
      all.push(...page.body.items.map((i: { id: string }) => i.id));
      cursor = page.body.nextCursor;
    }
    expect(all).toHaveLength(first.body.total);
    expect(new Set(all).size).toBe(all.length);
  });

  // Queries as collectors type them, each with the printing it must find among the first five.
  it.each([
    ["charizard", "base1-4"],
    ["Charizard Base", "base1-4"],
    ["charizard base set", "base1-4"],
    ["Charizard 4", "base1-4"],
    ["4/102", "base1-4"],
    ["#4", "base1-4"],
    ["base1-4", "base1-4"],
    ["BASE1-4", "base1-4"],
    ["charzard", "base1-4"],
    ["chansey 3/102", "base1-3"],
    ["blastoise bs", "base1-2"],
    ["pikachu jungle", "base2-60"],
    ["umbreon vmax 215", "swsh7-215"],
    ["shining charizard", "neo4-107"],
    ["lugia neo genesis", "neo1-9"],
    ["venusar", "base1-15"],
  ])("finds %s", async (q, id) => {
    const res = await api(`/v1/catalog/search?q=${encodeURIComponent(q)}&lang=en&limit=5`);
    expect(res.body.items.map((i: { id: string }) => i.id)).toContain(id);
  });

  it("answers nothing, not everything, for words that match nothing", async () => {
    const res = await api("/v1/catalog/search?q=zzqxv");
    expect(res.body).toMatchObject({ items: [], total: 0 });
  });

  it.each(["", "q=", `q=${"x".repeat(101)}`, "q=a&limit=0", "q=a&lang=klingon"])("refuses %s", async (query) => {
    const res = await api(`/v1/catalog/search?${query}`);
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe("validation_failed");
  });
});

describe("catalogue browse", () => {
  it("applies the filter and its exclusions", async () => {
    const res = await api("/v1/catalog/browse", {
      body: { filter: { setIds: ["base1"], not: { rarities: ["Common"] } }, sort: "number", limit: 100 },
    });
    expect(res.status).toBe(200);
    const items = res.body.items as Array<{ setId: string; rarity: string; number: string }>;
    expect(items.length).toBeGreaterThan(20);
    expect(items.every((i) => i.setId === "base1" && i.rarity !== "Common")).toBe(true);
    expect(items[0].number).toBe("1");
  });

  it("filters by species and type through their own tables", async () => {
    const res = await api("/v1/catalog/browse", {
      body: { filter: { kind: "card", dexIds: [25], types: ["Lightning"] }, lang: "en", limit: 50 },
    });
    expect(res.body.items.length).toBe(50);
    expect(
      res.body.items.every(
        (i: { dexIds: number[]; types: string[] }) => i.dexIds.includes(25) && i.types.includes("Lightning"),
      ),
    ).toBe(true);
    expect(res.body.nextCursor).toBeTruthy();
  });

  it("files forms written with a fractional species number under their species", async () => {
    // The seed writes Rayquaza δ as species 384.1.
    const res = await api("/v1/catalog/browse", { body: { filter: { dexIds: [384], setIds: ["PCG2"] }, lang: "ja" } });
    expect(res.body.items.map((i: { id: string; dexIds: number[] }) => [i.id, i.dexIds])).toContainEqual([
      "PCG2-067",
      [384],
    ]);
  });

  it("combines a search with the filter, the order and the total", async () => {
    const body = {
      q: "charizard",
      filter: { kind: "card", rarities: ["Rare"], not: { setIds: ["base4"] } },
      lang: "en",
    };
    const ranked = await api("/v1/catalog/browse", { body: { ...body, sort: "relevance", limit: 100 } });
    const items = ranked.body.items as Array<{ id: string; name: string; rarity: string; setId: string }>;
    expect(items[0].id).toBe("base1-4");
    expect(ranked.body.total).toBe(items.length);
    expect(items.every((i) => /charizard/i.test(i.name) && i.rarity === "Rare" && i.setId !== "base4")).toBe(true);
    const byNumber = await api("/v1/catalog/browse", { body: { ...body, sort: "number", limit: 100 } });
    expect(byNumber.body.items.map((i: { id: string }) => i.id).sort()).toEqual(items.map((i) => i.id).sort());
    const all = await api("/v1/catalog/browse", { body: { filter: { setIds: ["base1"] }, limit: 5 } });
    expect(all.body.total).toBeGreaterThanOrEqual(102);
  });

  it("matches the name text literally", async () => {
    const named = await api("/v1/catalog/browse", { body: { filter: { nameContains: "PIKACHU" }, limit: 50 } });
    expect(named.body.items.length).toBe(50);
    expect(named.body.items.every((i: { name: string }) => /pikachu/i.test(i.name))).toBe(true);
    for (const wildcard of ["%", "\\"]) {
      expect((await api("/v1/catalog/browse", { body: { filter: { nameContains: wildcard } } })).body.items).toEqual(
        [],
      );
    }
    // "_____'s Pikachu" is a real card: an underscore finds names with one, not every name.
    const underscore = await api("/v1/catalog/browse", { body: { filter: { nameContains: "_" }, limit: 100 } });
    expect(underscore.body.items.length).toBeGreaterThan(0);
    expect(underscore.body.items.every((i: { name: string }) => i.name.includes("_"))).toBe(true);
  });

  it.each([
    [{ filter: { colour: "red" } }],
    [{ filter: { releasedAfter: "2020/01/01" } }],
    [{ filter: { dexIds: [0] } }],
    [{ limit: 101 }],
    [{ sort: "random" }],
  ])("refuses %o", async (body) => {
    const res = await api("/v1/catalog/browse", { body });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe("validation_failed");
  });
});

describe("items, sets and prices", () => {
  it("answers an item with both prices, its set and sealed products, and a price history", async () => {
    const item = await api("/v1/catalog/items/base1-4");
    expect(item.body).toMatchObject({ id: "base1-4", name: "Charizard", set: { id: "base1" } });
    expect(item.body.price.usd).toBeGreaterThan(0);
    expect(item.body.price.cardmarket.eur).toBeGreaterThan(0);
    expect(item.body.sealedProducts.length).toBeGreaterThan(0);
    const history = await api("/v1/catalog/items/base1-4/price-history?range=1y");
    expect(history.body.points.length).toBeGreaterThanOrEqual(26);
    const dates = history.body.points.map((p: { date: string }) => p.date);
    expect([...dates].sort()).toEqual(dates);
    expect((await api("/v1/catalog/items/nope")).status).toBe(404);
    expect((await api("/v1/catalog/items/base1-4/price-history?range=5y")).status).toBe(400);
  });

  it("lists sets, a set with its cards in number order, facets and top cards", async () => {
    const sets = await api("/v1/catalog/sets?lang=ja");
    expect(sets.body.items.length).toBeGreaterThan(50);
    const base = await api("/v1/catalog/sets/base1");
    expect(base.body.cards).toHaveLength(102);
    expect(base.body.cards.slice(0, 3).map((c: { number: string }) => c.number)).toEqual(["1", "2", "3"]);
    const facets = await api("/v1/catalog/facets?lang=en");
    expect(facets.body.rarities.find((r: { value: string }) => r.value === "Common").count).toBeGreaterThan(1000);
    expect(facets.body.types.map((t: { value: string }) => t.value)).toContain("Fire");
    const top = await api("/v1/catalog/top-cards?limit=5");
    const prices = top.body.items.map((i: { price: { usd: number } }) => i.price.usd);
    expect([...prices].sort((a, b) => b - a)).toEqual(prices);
  });
});

describe("printed cards only", () => {
  it("leaves out the digital game's sets and never names a rarity None", async () => {
    const facets = (await api("/v1/catalog/facets")).body;
    const rarities = facets.rarities.map((r: { value: string }) => r.value);
    expect(rarities).not.toContain("None");
    expect(rarities.filter((r: string) => /diamond|one shiny|one star/i.test(r))).toEqual([]);
    expect(facets.series.map((s: { id: string }) => s.id)).not.toContain("tcgp");
    expect((await api("/v1/catalog/sets/A1")).status).toBe(404);
    // McDonald's cards carry no rarity symbol: they have none rather than one called "None".
    const mc = await api("/v1/catalog/browse", { body: { filter: { setIds: ["2021swsh"] }, limit: 3 } });
    expect(mc.body.items.map((i: { rarity: string | null }) => i.rarity)).toEqual([null, null, null]);
  });
});

describe("meta and locations", () => {
  it("answers a real meta record with fresh feeds and rates", async () => {
    const res = await api("/v1/meta", { headers: { "x-quorvel-edition": "global", "x-quorvel-currency": "EUR" } });
    const meta = metaRecord.parse(res.body);
    expect(meta).toMatchObject({ fallback: false, edition: "global", currency: "EUR" });
    expect(meta.freshness.prices.stale).toBe(false);
    expect(meta.fx.perUsd.USD).toBe(1);
    expect(meta.fx.perUsd.PHP).toBeGreaterThan(40);
    expect(Object.values(meta.editionFeatures).every((on) => !on)).toBe(true);
  });

  it("lists regions, provinces of a region and cities of Metro Manila", async () => {
    const regions = await api("/v1/locations/regions");
    expect(regions.body.items.length).toBe(18);
    const ncr = regions.body.items.find((r: { designation: string }) => r.designation === "NCR");
    const cities = await api(`/v1/locations/cities?region=${ncr.code}`);
    expect(cities.body.items.map((c: { name: string }) => c.name)).toEqual(
      expect.arrayContaining([expect.stringMatching(/Quezon City/i)]),
    );
    const car = regions.body.items.find((r: { designation: string }) => r.designation === "CAR");
    const provinces = await api(`/v1/locations/provinces?region=${car.code}`);
    expect(provinces.body.items.map((p: { name: string }) => p.name)).toContain("Benguet");
    expect((await api("/v1/locations/provinces?region=abc")).status).toBe(400);
  });
});
