import { describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { pullCosts } from "../src/modules/openings/service";

describe("splitting what an opening cost over its pulls", () => {
  it.each([
    // total minor units, copies per pull line, groups of equal price per line
    { total: 25_000, lines: [1, 1, 1], groups: [[[1, 8_334]], [[1, 8_333]], [[1, 8_333]]] },
    {
      total: 10_000,
      lines: [3],
      groups: [
        [
          [1, 3_334],
          [2, 3_333],
        ],
      ],
    },
    { total: 900, lines: [2, 1], groups: [[[2, 300]], [[1, 300]]] },
    { total: 0, lines: [2], groups: [[[2, 0]]] },
  ])("splits $total over $lines without losing a unit", ({ total, lines, groups }) => {
    const costs = pullCosts(total, lines);
    expect(costs.map((line) => line.map((g) => [g.quantity, g.eachMinor]))).toEqual(groups);
    expect(costs.flat().reduce((s, g) => s + g.quantity * g.eachMinor, 0)).toBe(total);
  });
});

const post = (user: TestUser, path: string, body: unknown) => api(path, { token: user.token, body });
const copies = async (user: TestUser) =>
  (await api("/v1/inventory/copies?limit=100", { token: user.token })).body.items as Array<{
    id: string;
    itemId: string;
    quantity: number;
    acquiredHow: string;
    purchasePrice: number | null;
  }>;

describe("pack openings", () => {
  it("opens a sealed product: the pack leaves the collection and its pulls come in with its cost", async () => {
    const user = await signUp();
    const pack = await post(user, "/v1/inventory/copies", {
      itemId: "sealed-base1-booster_pack",
      variant: "sealed",
      quantity: 2,
      purchasePrice: 250,
      purchaseCurrency: "PHP",
    });
    const opened = await post(user, "/v1/openings", {
      fromCopyId: pack.body.copy.id,
      place: "Card shop Makati",
      pulls: [
        { itemId: "base1-4", variant: "holo:unlimited", quantity: 1 },
        { itemId: "base1-58", variant: "normal", quantity: 2 },
      ],
    });
    expect(opened.status).toBe(201);
    expect(opened.body).toMatchObject({
      productItemId: "sealed-base1-booster_pack",
      setId: "base1",
      pricePaid: 250,
      currency: "PHP",
      pullCount: 3,
      costMinor: 25_000,
    });
    expect(opened.body.pulledValueMinor).toBeGreaterThan(0);

    const owned = await copies(user);
    expect(owned.find((c) => c.itemId === "sealed-base1-booster_pack")?.quantity).toBe(1);
    const pulled = owned.filter((c) => c.acquiredHow === "pull");
    expect(pulled.reduce((s, c) => s + Math.round(c.purchasePrice! * 100) * c.quantity, 0)).toBe(25_000);

    const rates = await api("/v1/openings/rates/base1", { token: user.token });
    expect(rates.body.openings).toBeGreaterThanOrEqual(1);
    expect(rates.body.rarities.length).toBeGreaterThan(0);
    const stats = await api("/v1/openings/stats", { token: user.token });
    expect(stats.body).toMatchObject({ openings: 1, spentMinor: 25_000, bestPull: { itemId: "base1-4" } });
    expect((await api("/v1/openings/places", { token: user.token })).body.items).toEqual([
      { place: "Card shop Makati", count: 1 },
    ]);
    expect((await api("/v1/openings/owned-sealed", { token: user.token })).body.items).toMatchObject([
      { itemId: "sealed-base1-booster_pack", quantity: 1 },
    ]);

    // Another user sees none of it; deleting the log keeps the cards.
    const other = await signUp();
    expect((await api(`/v1/openings/${opened.body.id}`, { token: other.token })).status).toBe(404);
    expect((await api(`/v1/openings/${opened.body.id}`, { method: "DELETE", token: user.token })).status).toBe(200);
    expect((await copies(user)).filter((c) => c.acquiredHow === "pull")).toHaveLength(pulled.length);
  });

  it("refuses what cannot be opened and leaves the collection as it was", async () => {
    const user = await signUp();
    const card = await post(user, "/v1/inventory/copies", { itemId: "base1-4", variant: "holo:unlimited" });
    const pull = [{ itemId: "base1-58", variant: "normal" }];
    expect((await post(user, "/v1/openings", { fromCopyId: card.body.copy.id, pulls: pull })).status).toBe(409);
    expect((await post(user, "/v1/openings", { setId: "base1", pulls: [] })).status).toBe(400);
    expect((await post(user, "/v1/openings", { pulls: pull })).status).toBe(400);
    const badPull = await post(user, "/v1/openings", {
      setId: "base1",
      pulls: [...pull, { itemId: "base1-4", variant: "reverse" }],
    });
    expect(badPull.status).toBe(400);
    // The first pull was added before the second failed; the transaction took it back.
    expect((await copies(user)).map((c) => c.itemId)).toEqual(["base1-4"]);
  });
});
