import { describe, expect, it } from "vitest";
import { api, signUp } from "./helpers";
import { parseDeckList } from "../src/modules/decks/deck-list";
import { type RuleCard, deckIssues } from "../src/modules/decks/rules";

describe("reading pasted deck lists", () => {
  // Lines as players paste them from the online game, deck sites and chats.
  const cases: Array<[string, { count: number; name: string; setCode: string | null; number: string | null } | null]> =
    [
      ["4 Iono PAL 185", { count: 4, name: "Iono", setCode: "PAL", number: "185" }],
      ["* 3 Charizard ex OBF 125", { count: 3, name: "Charizard ex", setCode: "OBF", number: "125" }],
      ["2x Arven (SVI) 166", { count: 2, name: "Arven", setCode: "SVI", number: "166" }],
      ["1 Radiant Greninja (ASR 46)", { count: 1, name: "Radiant Greninja", setCode: "ASR", number: "46" }],
      ["4 Iono PAL 185 PH", { count: 4, name: "Iono", setCode: "PAL", number: "185" }],
      ["1 Comfey LOR:TG TG10", { count: 1, name: "Comfey", setCode: "LOR:TG", number: "TG10" }],
      ["4 Professor's Research", { count: 4, name: "Professor's Research", setCode: null, number: null }],
      ["Boss's Orders x2", { count: 2, name: "Boss's Orders", setCode: null, number: null }],
      ["8 Basic {R} Energy SVE 2", { count: 8, name: "Basic Fire Energy", setCode: "SVE", number: "2" }],
      ["6 Basic Psychic Energy Energy 5", { count: 6, name: "Basic Psychic Energy", setCode: null, number: null }],
      // A lower-case word is part of the name, not a set code.
      ["2 Pikachu ex 057", { count: 2, name: "Pikachu ex 057", setCode: null, number: null }],
      ["\t4   Iono\tPAL   185  ", { count: 4, name: "Iono", setCode: "PAL", number: "185" }],
      ["Iono PAL 185", null],
      ["four Iono", null],
      ["4", null],
      ["4 123", null],
    ];
  it.each(cases)("%j", (text, expected) => {
    const { lines, unreadable } = parseDeckList(text, 100);
    if (expected) expect(lines).toEqual([{ line: 1, ...expected }]);
    else expect(unreadable).toEqual([{ line: 1, text: text.trim() }]);
  });

  it("skips headers and blank lines and reports what is past the line limit", () => {
    const text = ["Pokémon: 2", "", "2 Pikachu", "Trainer - 1", "1 Iono", "##Energy", "Total Cards: 3", "1 Arven"].join(
      "\n",
    );
    const { lines, unreadable } = parseDeckList(text, 2);
    expect(lines.map((l) => [l.line, l.name])).toEqual([
      [3, "Pikachu"],
      [5, "Iono"],
    ]);
    expect(unreadable).toEqual([{ line: 8, text: "1 Arven" }]);
  });
});

describe("deck rules", () => {
  const card = (over: Partial<RuleCard>): RuleCard => ({
    itemId: "x",
    count: 1,
    kind: "card",
    name: "Iono",
    category: "Trainer",
    stage: null,
    regulationMark: "H",
    releaseDate: "2023-06-09",
    ...over,
  });
  const basic = card({ itemId: "p", name: "Pikachu", category: "Pokemon", stage: "Basic", count: 4 });
  const energy = card({ itemId: "e", name: "Basic Lightning Energy", category: "Energy", regulationMark: null });

  it("judges size, copies per name across printings, format and Basic Pokémon", () => {
    const cases: Array<[string, Parameters<typeof deckIssues>, string[]]> = [
      ["a legal deck", ["standard", [basic, card({ count: 4 }), { ...energy, count: 52 }]], []],
      ["too small", ["standard", [basic]], ["deck_size"]],
      [
        "five Iono over two printings",
        [
          "standard",
          [basic, card({ itemId: "a", count: 3 }), card({ itemId: "b", count: 2 }), { ...energy, count: 51 }],
        ],
        ["too_many_copies"],
      ],
      [
        "an old card in standard, fine in expanded",
        ["standard", [basic, card({ regulationMark: "E", count: 4 }), { ...energy, count: 52 }]],
        ["not_in_format"],
      ],
      [
        "expanded starts with Black & White",
        ["expanded", [basic, card({ releaseDate: "2010-02-10", count: 4 }), { ...energy, count: 52 }]],
        ["not_in_format"],
      ],
      ["no Basic Pokémon", ["unlimited", [card({ count: 4 }), { ...energy, count: 56 }]], ["no_basic_pokemon"]],
      [
        "a sealed product",
        ["unlimited", [basic, card({ kind: "sealed", count: 4 }), { ...energy, count: 52 }]],
        ["not_a_card"],
      ],
    ];
    for (const [label, args, codes] of cases)
      expect(
        deckIssues(...args).map((i) => i.code),
        label,
      ).toEqual(codes);
  });
});

describe("decks", () => {
  it("imports a list, reports unmatched lines, saves the deck and wishlists the missing cards", async () => {
    const user = await signUp();
    const preview = await api("/v1/decks/import/preview", {
      token: user.token,
      body: { text: "Pokémon: 2\n3 Venusaur V DAA 1\n2 Pikachu\n1 Not A Real Card XYZ 9\nthis is no card line" },
    });
    expect(preview.status).toBe(200);
    expect(
      preview.body.cards.map((c: { line: number; count: number; section: string }) => [c.line, c.count, c.section]),
    ).toEqual([
      [2, 3, "pokemon"],
      [3, 2, "pokemon"],
    ]);
    expect(preview.body.unmatched).toEqual([
      { line: 4, text: "1 Not A Real Card XYZ 9", reason: "not_found" },
      { line: 5, text: "this is no card line", reason: "unreadable" },
    ]);

    const cards = preview.body.cards.map((c: { itemId: string; count: number }) => ({
      itemId: c.itemId,
      count: c.count,
    }));
    const venusaur = cards[0].itemId;
    await api("/v1/inventory/copies", { token: user.token, body: { itemId: venusaur, variant: "holo", quantity: 1 } });
    const created = await api("/v1/decks", { token: user.token, body: { name: "Grass", format: "expanded", cards } });
    expect(created.status).toBe(201);
    expect(created.body.analysis).toMatchObject({ total: 5, legal: false, missingCount: 4 });
    expect(created.body.analysis.cards[0]).toEqual({ itemId: venusaur, need: 3, owned: 1, missing: 2 });

    const wish = await api(`/v1/decks/${created.body.id}/wishlist`, { token: user.token, body: {} });
    expect(wish.body).toMatchObject({ added: 2, updated: 0 });
    const list = await api(`/v1/wishlists/${wish.body.wishlistId}`, { token: user.token });
    expect(list.body).toMatchObject({ name: "Grass", source: "deck", sourceId: created.body.id });
    expect(list.body.items.map((r: { itemId: string; quantity: number }) => [r.itemId, r.quantity]).sort()).toEqual(
      [
        [cards[1].itemId, 2],
        [venusaur, 2],
      ].sort(),
    );
    // A second run raises nothing that is already wanted.
    const again = await api(`/v1/decks/${created.body.id}/wishlist`, {
      token: user.token,
      body: { wishlistId: wish.body.wishlistId },
    });
    expect(again.body).toMatchObject({ added: 0, updated: 0 });

    const other = await signUp();
    expect((await api(`/v1/decks/${created.body.id}`, { token: other.token })).status).toBe(404);
    const refused = await api("/v1/decks", {
      token: user.token,
      body: { name: "Bad", cards: [{ itemId: "nope", count: 1 }] },
    });
    expect(refused.status).toBe(400);
    expect(refused.body.error.details.issues[0].path).toBe("cards.0.itemId");
  });
});
