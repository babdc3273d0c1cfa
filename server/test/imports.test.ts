import { describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { parseTable, repairEncoding } from "../src/modules/imports/csv";
import { detectFormat, proposeMapping } from "../src/modules/imports/layouts";
import { pickVariant, readCondition, readPrice, readQuantity } from "../src/modules/imports/fields";
import { normalizeNumber } from "../src/modules/imports/matcher";

// Exports as the trackers and marketplaces write them, cut down to a few rows each.
const TCGPLAYER = [
  "Quantity,Name,Simple Name,Set,Card Number,Set Code,Printing,Condition,Language,Rarity,Product ID,SKU,Price,TCG Market Price",
  '2,"Charizard - 4/102","Charizard","Base Set","4/102","BS","Unlimited Holofoil","Near Mint","English","Holo Rare",42382,1,"$350.00","$412.18"',
  '1,"Venusaur V","Venusaur V","Champion\'s Path","001/073","CPA","Holofoil","Lightly Played","English","Ultra Rare",1,2,"$3.10","$3.00"',
].join("\r\n");
const CARDMARKET = [
  "idProduct;Name;Expansion;Number;Language;Condition;isFoil;Price;Amount",
  "273;Pikachu;Base Set;58;English;EX;;1,50;3",
  "274;Missingcard;Base Set;999;English;NM;;2,00;1",
].join("\n");
const DRAGON_SHIELD = [
  "sep=,",
  "Folder Name,Quantity,Trade Quantity,Card Name,Set Code,Set Name,Card Number,Condition,Printing,Language,Price Bought,Date Bought",
  "Binder,1,0,Blastoise,BS,Base Set,2,Good,Holofoil,English,120.00,2024-03-01",
].join("\n");
// A hand-made list saved by a spreadsheet in another character set, with broken rows.
const BROKEN = [
  "Name,Set,No.,Qty,Condition,Price paid",
  "PokÃ©mon Center Lady,Unknown Set,,1,NM,",
  'Alakazam,Base Set,1,two,NM,"5,00"',
  "Chansey,Base Set,3,1,Mint-ish,",
  "",
  ",,,,,",
  "Charizard,,,1,,",
].join("\n");

describe("reading export files", () => {
  it.each([
    ["TCGplayer", TCGPLAYER, "tcgplayer", ",", 2],
    ["Cardmarket", CARDMARKET, "cardmarket", ";", 2],
    ["Dragon Shield", DRAGON_SHIELD, "dragonshield", ",", 1],
    ["a hand-made list", BROKEN, "generic", ",", 4],
  ])("recognises %s", (_name, text, format, delimiter, rows) => {
    const table = parseTable(text);
    expect(table.delimiter).toBe(delimiter);
    expect(table.rows).toHaveLength(rows);
    expect(detectFormat(table.header)).toBe(format);
  });

  it("maps each layout's columns onto the fields", () => {
    const tcg = parseTable(TCGPLAYER);
    expect(proposeMapping(tcg.header, "tcgplayer")).toMatchObject({
      quantity: 0,
      name: 2,
      setName: 3,
      number: 4,
      setCode: 5,
      finish: 6,
      condition: 7,
      language: 8,
      price: 13,
    });
    const ds = parseTable(DRAGON_SHIELD);
    expect(proposeMapping(ds.header, "dragonshield")).toMatchObject({ quantity: 1, name: 3, setCode: 4, price: 10 });
    const hand = parseTable(BROKEN);
    expect(proposeMapping(hand.header, "generic")).toEqual({
      name: 0,
      setName: 1,
      number: 2,
      quantity: 3,
      condition: 4,
      price: 5,
    });
  });

  it("keeps quoted delimiters, doubled quotes and line breaks, and counts lines from the header", () => {
    const table = parseTable('Name,Note\n"Mew, promo","said ""mint""\nsecond line"\nMewtwo,x');
    expect(table.rows).toEqual([
      { line: 2, cells: ["Mew, promo", 'said "mint"\nsecond line'] },
      { line: 4, cells: ["Mewtwo", "x"] },
    ]);
  });

  it("repairs text decoded in the wrong character set and leaves sound text alone", () => {
    expect(repairEncoding("PokÃ©mon â€“ FranÃ§ais")).toEqual({ text: "Pokémon – Français", repaired: true });
    expect(repairEncoding("Pokémon Français")).toEqual({ text: "Pokémon Français", repaired: false });
    expect(parseTable(BROKEN).rows[0]!.cells[0]).toBe("Pokémon Center Lady");
  });

  it.each([
    ["₱1,250.50", 1250.5],
    ["12,50 €", 12.5],
    ["1.234,56", 1234.56],
    ["$3", 3],
    ["USD 7.5", 7.5],
    ["", null],
  ])("reads the price %s", (cell, value) => {
    expect(readPrice(cell)).toEqual({ value });
  });

  it.each([
    ["readPrice", readPrice("abc")],
    ["readQuantity", readQuantity("two")],
    ["readQuantity", readQuantity("0")],
    ["readCondition", readCondition("Mint-ish")],
  ])("refuses a cell %s cannot read", (_fn, read) => {
    expect("error" in read).toBe(true);
  });

  it("picks the printing a finish names", () => {
    const base = ["holo:unlimited", "holo:shadowless:first-edition", "holo:shadowless"];
    expect(pickVariant(base, "Unlimited Holofoil")).toBe("holo:unlimited");
    expect(pickVariant(base, "1st Edition Holofoil")).toBe("holo:shadowless:first-edition");
    expect(pickVariant(["normal", "reverse", "holo"], "Reverse Holofoil")).toBe("reverse");
    expect(pickVariant(["normal", "reverse", "holo"], "")).toBe("normal");
    expect(normalizeNumber("004/102")).toBe("4");
    expect(normalizeNumber("SV001")).toBe("SV1");
  });
});

const createImport = (user: TestUser, content: string, extra: Record<string, unknown> = {}) =>
  api("/v1/imports", { token: user.token, body: { filename: "export.csv", content, currency: "USD", ...extra } });

describe("collection imports", () => {
  it("matches rows, reports the rest, lets a row be fixed, commits once and undoes the whole import", async () => {
    const user = await signUp();
    const broken = [
      '1,"Pikachu","Pikachu","Base Set","58/102","BS","Normal","Near Mint","English","Common",1,3,"","$1.00"',
      'x,"Chansey","Chansey","Base Set","3/102","BS","Unlimited Holofoil","Near Mint","English","Holo Rare",1,4,"","$9"',
      '1,"Not A Card","Not A Card","No Such Set","1","ZZ","Normal","Near Mint","English","Common",1,5,"",""',
    ];
    const created = await createImport(user, [TCGPLAYER, ...broken].join("\r\n"));
    expect(created.status).toBe(201);
    const { id } = created.body;
    expect(created.body.format).toBe("tcgplayer");
    expect(created.body.counts).toMatchObject({ total: 5, matched: 3, error: 1, unmatched: 1 });
    const rows = created.body.rows.items;
    expect(rows[0]).toMatchObject({ itemId: "base1-4", variant: "holo:unlimited", quantity: 2, status: "matched" });
    expect(rows[1]).toMatchObject({ itemId: "swsh3.5-1", status: "matched", condition: "LP" });

    const problems = await api(`/v1/imports/${id}?status=problems`, { token: user.token });
    expect(problems.body.rows.items.length).toBe(created.body.counts.unmatched + created.body.counts.error);
    expect(problems.body.rows.items.length).toBeGreaterThan(0);

    // Nothing is dropped quietly: the commit waits for a fix or an explicit skip.
    const refused = await api(`/v1/imports/${id}/commit`, { token: user.token, body: {} });
    expect(refused.status).toBe(409);
    expect(refused.body.error.code).toBe("rows_need_attention");

    const [first, ...rest] = problems.body.rows.items;
    const fixed = await api(`/v1/imports/${id}/rows/${first.index}`, {
      method: "PATCH",
      token: user.token,
      body: { itemId: "base1-58", variant: "normal", quantity: 1, condition: "NM" },
    });
    expect(fixed.status).toBe(200);
    expect(fixed.body).toMatchObject({ status: "matched", itemId: "base1-58" });
    for (const row of rest)
      expect(
        (await api(`/v1/imports/${id}/rows/${row.index}`, { method: "PATCH", token: user.token, body: { skip: true } }))
          .status,
      ).toBe(200);

    const committed = await api(`/v1/imports/${id}/commit`, { token: user.token, body: {} });
    expect(committed.status).toBe(200);
    expect(committed.body.status).toBe("committed");
    const again = await api(`/v1/imports/${id}/commit`, { token: user.token, body: {} });
    expect(again.body.addedCopies).toBe(committed.body.addedCopies);
    const copies = await api("/v1/inventory/copies?limit=100", { token: user.token });
    expect(copies.body.items.reduce((s: number, c: { quantity: number }) => s + c.quantity, 0)).toBe(
      committed.body.addedCopies,
    );
    const charizard = copies.body.items.find((c: { itemId: string }) => c.itemId === "base1-4");
    expect(charizard).toMatchObject({ purchasePrice: 412.18, purchaseCurrency: "USD", acquiredHow: "purchase" });
    expect(
      (await api(`/v1/imports/${id}/rows/0`, { method: "PATCH", token: user.token, body: { skip: true } })).status,
    ).toBe(409);

    const undone = await api(`/v1/imports/${id}/undo`, { token: user.token, body: {} });
    expect(undone.body.status).toBe("undone");
    expect((await api("/v1/inventory/copies", { token: user.token })).body.items).toEqual([]);
    expect((await api(`/v1/imports/${id}/commit`, { token: user.token, body: {} })).status).toBe(409);
  });

  it("refuses files it cannot read and keeps imports to their owner", async () => {
    const user = await signUp();
    expect((await createImport(user, "Name\n")).body.error.code).toBe("no_rows");
    const tooMany = ["Name", ...Array.from({ length: 10_001 }, () => "Pikachu")].join("\n");
    expect((await createImport(user, tooMany)).body.error.code).toBe("too_many_rows");
    expect((await createImport(user, CARDMARKET, { mapping: { name: 40 } })).status).toBe(400);
    const own = await createImport(user, CARDMARKET);
    const other = await signUp();
    expect((await api(`/v1/imports/${own.body.id}`, { token: other.token })).status).toBe(404);
    expect((await api(`/v1/imports/${own.body.id}/commit`, { token: other.token, body: {} })).status).toBe(404);
  });

  it("proposes a mapping with a sample before anything is stored", async () => {
    const user = await signUp();
    const preview = await api("/v1/imports/preview/mapping", {
      token: user.token,
      body: { filename: "cm.csv", content: CARDMARKET },
    });
    expect(preview.body).toMatchObject({ format: "cardmarket", delimiter: ";", rowCount: 2, mapping: { name: 1 } });
    expect(preview.body.sample[0]).toEqual(["273", "Pikachu", "Base Set", "58", "English", "EX", "", "1,50", "3"]);
  });
});
