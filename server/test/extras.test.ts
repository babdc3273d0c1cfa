import { describe, expect, it } from "vitest";
import { api, signUp } from "./helpers";
import { type Lot, type Needs, surplus } from "../src/modules/extras/surplus";

const lot = (copyId: string, itemId: string, quantity: number, over: Partial<Lot> = {}): Lot => ({
  copyId,
  itemId,
  name: itemId.split("-")[0],
  quantity,
  reserved: 0,
  graded: false,
  ...over,
});
const needs = (byItem: Record<string, number> = {}, byName: Record<string, [number, string[]]> = {}): Needs => ({
  byItem: new Map(Object.entries(byItem)),
  byName: new Map(Object.entries(byName).map(([name, [count, items]]) => [name, { count, items: new Set(items) }])),
});
const plain = { keep: 0, includeGraded: false };

describe("extras arithmetic", () => {
  const cases: Array<[string, Lot[], Needs, typeof plain, Array<[string, number]>]> = [
    ["nothing needed: every copy is extra", [lot("c1", "iono-a", 3)], needs(), plain, [["iono-a", 3]]],
    ["a wishlist wants two of five", [lot("c1", "iono-a", 5)], needs({ "iono-a": 2 }), plain, [["iono-a", 3]]],
    [
      "keep one spare of every card",
      [lot("c1", "iono-a", 2), lot("c2", "arven-a", 1)],
      needs(),
      { keep: 1, includeGraded: false },
      [["iono-a", 1]],
    ],
    [
      "a deck's need takes its own printing first, then another",
      [lot("c1", "iono-a", 3), lot("c2", "iono-b", 3)],
      needs({}, { iono: [4, ["iono-b"]] }),
      plain,
      [["iono-a", 2]],
    ],
    [
      "copies promised in a sale neither serve a need nor count as extra",
      [lot("c1", "iono-a", 4, { reserved: 2 })],
      needs({ "iono-a": 1 }),
      plain,
      [["iono-a", 1]],
    ],
    [
      "graded copies serve needs but are offered only when asked",
      [lot("c1", "iono-a", 1, { graded: true }), lot("c2", "iono-a", 1)],
      needs(),
      plain,
      [["iono-a", 1]],
    ],
    ["no surplus, no row", [lot("c1", "iono-a", 2)], needs({ "iono-a": 4 }), plain, []],
  ];
  it.each(cases)("%s", (_label, lots, need, options, expected) => {
    expect(surplus(lots, need, options).map((s) => [s.itemId, s.extra])).toEqual(expected);
  });

  it("offers the most plentiful lot first", () => {
    const [row] = surplus([lot("small", "iono-a", 1), lot("big", "iono-a", 3)], needs(), plain);
    expect(row).toMatchObject({ owned: 4, needed: 0, extra: 4, copyIds: ["big", "small"] });
  });
});

describe("the extras screen", () => {
  it("lists surplus past decks and wishlists, hides dismissed cards and lists what is missing", async () => {
    const user = await signUp();
    const add = (itemId: string, variant: string, quantity: number) =>
      api("/v1/inventory/copies", { token: user.token, body: { itemId, variant, quantity } });
    await add("swsh3.5-1", "holo", 5);
    await add("ex5.5-1", "normal", 1);
    const list = await api("/v1/wishlists", { token: user.token, body: { name: "Wants" } });
    await api(`/v1/wishlists/${list.body.id}/items/bulk`, {
      token: user.token,
      body: {
        items: [
          { itemId: "swsh3.5-1", quantity: 1 },
          { itemId: "base1-58", quantity: 2 },
        ],
      },
    });
    await api("/v1/decks", { token: user.token, body: { name: "Deck", cards: [{ itemId: "swsh3.5-1", count: 2 }] } });

    const wts = await api("/v1/extras?kind=wts", { token: user.token });
    expect(wts.status).toBe(200);
    expect(wts.body.items.map((r: { itemId: string; quantity: number }) => [r.itemId, r.quantity]).sort()).toEqual([
      ["ex5.5-1", 1],
      // Five owned: one for the wishlist and two for the deck.
      ["swsh3.5-1", 2],
    ]);

    await api("/v1/extras/dismiss", { token: user.token, body: { itemId: "ex5.5-1" } });
    await api("/v1/extras/settings", { method: "PUT", token: user.token, body: { keep: 1 } });
    const after = await api("/v1/extras?kind=wtt", { token: user.token });
    expect(after.body.items.map((r: { itemId: string; quantity: number }) => [r.itemId, r.quantity])).toEqual([
      ["swsh3.5-1", 1],
    ]);
    expect(after.body.settings).toMatchObject({ keep: 1 });

    const wtb = await api(`/v1/extras?kind=wtb&wishlistId=${list.body.id}`, { token: user.token });
    expect(wtb.body.items.map((r: { itemId: string; quantity: number }) => [r.itemId, r.quantity])).toEqual([
      ["base1-58", 2],
    ]);
    const tip = await api("/v1/extras/tip", { token: user.token });
    expect(tip.body).toMatchObject({ show: true, count: 1 });

    const other = await signUp();
    expect((await api(`/v1/extras?kind=wtb&wishlistId=${list.body.id}`, { token: other.token })).status).toBe(404);
    expect((await api("/v1/extras/settings", { method: "PUT", token: user.token, body: { keep: 99 } })).status).toBe(
      400,
    );
  });
});
