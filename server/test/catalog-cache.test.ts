import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { gunzipSync } from "node:zlib";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { buildApp } from "../src/app";
import type { App } from "../src/http/schema";
import { loadConfig } from "../src/config";
import type { AppContext } from "../src/context";
import { migrate, openDatabase, type DB } from "../src/db/database";
import type { ItemTable } from "../src/db/schema";

// Search and browse answers are kept in memory; a price change must still reach the next request.
let dir: string;
let db: DB;
let app: App;
let ctx: AppContext;

const item = (id: string, usd: number): ItemTable => ({
  id,
  kind: "card",
  language: "en",
  set_id: "s1",
  series_id: "x",
  set_type: "main",
  release_date: "2024-01-01",
  number: id,
  sort_number: 1,
  name: `Pikachu ${id}`,
  name_norm: `pikachu ${id}`,
  category: "Pokemon",
  rarity: null,
  illustrator: null,
  hp: 60,
  stage: null,
  dex_ids: "[25]",
  types: "[]",
  variants: "[]",
  regulation_mark: null,
  product_type: null,
  barcode: null,
  promo_stamp: null,
  usd,
  eur: null,
  price_updated_at: "2024-01-02T00:00:00.000Z",
});

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-catalog-cache-"));
  ({ db } = openDatabase(dir));
  await migrate(db);
  await db.insertInto("series").values({ id: "x", name: "X", release_date: "2024-01-01" }).execute();
  await db
    .insertInto("sets")
    .values({
      id: "s1",
      name: "Set One",
      names: "{}",
      series_id: "x",
      release_date: "2024-01-01",
      official_count: 2,
      total_count: 2,
      abbreviation: null,
      set_type: "main",
      languages: '["en"]',
      card_count: 2,
    })
    .execute();
  await db
    .insertInto("items")
    .values([item("a", 1), item("b", 2)])
    .execute();
  ({ app, ctx } = await buildApp(loadConfig({ QUORVEL_DATA_DIR: dir, LOG_LEVEL: "silent" }), db));
});
afterAll(async () => {
  await app.close();
  await db.destroy();
  fs.rmSync(dir, { recursive: true, force: true });
});

describe("kept catalogue pages", () => {
  it("repeat the same answer, and show new prices once the catalogue is invalidated", async () => {
    const search = async (q: string) =>
      (await app.inject({ method: "GET", url: `/v1/catalog/search?q=${q}&limit=1` })).json();
    const browse = async () =>
      (
        await app.inject({ method: "POST", url: "/v1/catalog/browse", payload: { sort: "price_desc", limit: 1 } })
      ).json();
    expect(await browse()).toMatchObject({ items: [{ id: "b", price: { usd: 2 } }] });
    expect(await browse()).toMatchObject({ items: [{ id: "b", price: { usd: 2 } }] });
    const first = await search("pikachu");
    expect(first).toMatchObject({ total: 2, items: [{ id: "b", setName: "Set One", price: { usd: 2 } }] });
    expect(await search("pikachu")).toEqual(first);

    await db.updateTable("items").set({ usd: 5 }).where("id", "=", "b").execute();
    ctx.catalog!.invalidate();
    const after = await search("pikachu");
    expect(after.items[0].price.usd).toBe(5);
    expect(await browse()).toMatchObject({ items: [{ id: "b", price: { usd: 5 } }] });
    // The cursor of a kept page still leads to the next one.
    const next = await app.inject({
      method: "GET",
      url: `/v1/catalog/search?q=pikachu&limit=1&cursor=${after.nextCursor}`,
    });
    expect(next.json()).toMatchObject({ items: [{ id: "a", price: { usd: 1 } }], nextCursor: null });
  });

  it("keep the sets and a set's items, and send them compressed to callers that accept it", async () => {
    const set = async (headers: Record<string, string> = {}) =>
      app.inject({ method: "GET", url: "/v1/catalog/sets/s1", headers });
    const plain = await set();
    expect(plain.headers["content-encoding"]).toBeUndefined();
    expect(plain.json()).toMatchObject({ id: "s1", cards: [{ id: "a" }, { id: "b" }] });
    const packed = await set({ "accept-encoding": "br;q=1, gzip;q=0.8" });
    expect(packed.headers["content-encoding"]).toBe("gzip");
    expect(packed.headers.vary).toBe("accept-encoding");
    expect(JSON.parse(gunzipSync(packed.rawPayload).toString())).toEqual(plain.json());
    expect((await set({ "accept-encoding": "gzip;q=0, identity" })).headers["content-encoding"]).toBeUndefined();

    const sets = await app.inject({ method: "GET", url: "/v1/catalog/sets", headers: { "accept-encoding": "gzip" } });
    // A short answer is not worth compressing.
    expect(sets.headers["content-encoding"]).toBeUndefined();
    expect(sets.json()).toMatchObject({ items: [{ id: "s1" }] });
    expect((await app.inject({ method: "GET", url: "/v1/catalog/sets/nope" })).statusCode).toBe(404);

    await db.updateTable("items").set({ usd: 7 }).where("id", "=", "a").execute();
    ctx.catalog!.invalidate();
    expect((await set()).json().cards[0]).toMatchObject({ id: "a", price: { usd: 7 } });
  });
});
