import fs from "node:fs";
import path from "node:path";
import { getAllProvinces, getAllRegions, getMunicipalitiesByProvince } from "@aivangogh/ph-address";
import type SQLite from "better-sqlite3";
import { sql, type CompiledQuery } from "kysely";
import type { DB } from "../db/database";
import { nowIso, sha256 } from "../http/util";
import { DIGITAL_SERIES, loadSeedCatalog } from "./catalog";
import { BASE_RATES, dayString, daysBack, priceInput, priceModel, rateOn } from "./prices";
import type { ItemTable, SetTable } from "../db/schema";

// Bump when the seed's shape changes, so existing databases are seeded again.
const SEED_VERSION = "5";
const HISTORY_WEEKS = 26;
const CHUNK = 400;

async function insertChunked<T>(rows: T[], insert: (chunk: T[]) => Promise<unknown>): Promise<void> {
  for (let i = 0; i < rows.length; i += CHUNK) await insert(rows.slice(i, i + CHUNK));
}

/**
 * Runs one statement compiled by the query builder for many rows through a single prepared
 * statement: a million price points would otherwise spend most of their time being
 * compiled again and again.
 */
async function bulkRun(
  db: DB,
  sqlite: SQLite.Database | null,
  compiled: CompiledQuery,
  rows: unknown[][],
): Promise<void> {
  if (sqlite) {
    const statement = sqlite.prepare(compiled.sql);
    for (const row of rows) statement.run(...(row as unknown[]));
    return;
  }
  for (const row of rows) await db.executeQuery({ ...compiled, parameters: row });
}

/** Price points in bulk: one prepared statement on SQLite, multi-row inserts elsewhere. */
async function insertPricePoints(db: DB, sqlite: SQLite.Database | null, points: unknown[][]): Promise<void> {
  if (sqlite) return bulkRun(db, sqlite, pricePointInsert(db), points);
  const rows = points.map(
    ([item_id, date, usd, eur]) =>
      ({ item_id, date, usd, eur }) as { item_id: string; date: string; usd: number | null; eur: number | null },
  );
  for (let i = 0; i < rows.length; i += 2000) {
    await db
      .insertInto("price_points")
      .values(rows.slice(i, i + 2000))
      .onConflict((oc) =>
        oc
          .columns(["item_id", "date"])
          .doUpdateSet((eb) => ({ usd: eb.ref("excluded.usd"), eur: eb.ref("excluded.eur") })),
      )
      .execute();
  }
}

async function markSync(db: DB, job: string, detail: string): Promise<void> {
  const at = nowIso();
  await db
    .insertInto("sync_runs")
    .values({ job, last_success_at: at, last_error_at: null, detail })
    .onConflict((oc) => oc.column("job").doUpdateSet({ last_success_at: at, detail }))
    .execute();
}

function catalogFingerprint(dir: string): string {
  const parts = ["series.json", "sets.json", "cards-en.json", "cards-ja.json"].map((f) => {
    const stat = fs.statSync(path.join(dir, f));
    return `${f}:${stat.size}`;
  });
  return sha256(`${SEED_VERSION}|${parts.join("|")}`);
}

/** Loads the catalogue, prices, exchange rates and locations once; later starts skip it. */
export async function seed(db: DB, sqlite: SQLite.Database | null, catalogDir: string): Promise<void> {
  const fingerprint = catalogFingerprint(catalogDir);
  const done = await db.selectFrom("seed_state").select("value").where("key", "=", "catalog").executeTakeFirst();
  if (done?.value === fingerprint) {
    await recordDailyPrices(db, sqlite);
    return;
  }
  const catalog = loadSeedCatalog(catalogDir);
  const today = dayString(new Date());
  const eurToday = rateOn("EUR", today);
  const historyDays = daysBack(today, HISTORY_WEEKS, 7);
  const eurByDay = new Map(historyDays.map((day) => [day, rateOn("EUR", day)]));
  const points: unknown[][] = [];
  // One model at a time: each holds its item's walk, and all of them at once would hold a lot.
  for (const item of catalog.items) {
    const model = priceModel(priceInput(item));
    item.usd = model.usdOn(today);
    item.eur = model.eurOn(today, eurToday);
    item.price_updated_at = nowIso();
    for (const day of historyDays) {
      const usd = model.usdOn(day);
      if (usd !== null) points.push([item.id, day, usd, model.eurOn(day, eurByDay.get(day)!)]);
    }
  }

  await db.transaction().execute(async (trx) => {
    // Items are updated in place rather than replaced: users' copies refer to them.
    for (const table of [
      "price_points",
      "item_dex",
      "item_types",
      "fx_rates",
      "cities",
      "provinces",
      "regions",
    ] as const) {
      await trx.deleteFrom(table).execute();
    }
    await insertChunked(catalog.series, (c) =>
      trx
        .insertInto("series")
        .values(c)
        .onConflict((oc) =>
          oc
            .column("id")
            .doUpdateSet((eb) => ({ name: eb.ref("excluded.name"), release_date: eb.ref("excluded.release_date") })),
        )
        .execute(),
    );
    const setColumns = Object.keys(catalog.sets[0]).filter((k) => k !== "id") as Array<keyof SetTable>;
    await insertChunked(catalog.sets, (c) =>
      trx
        .insertInto("sets")
        .values(c)
        .onConflict((oc) =>
          oc.column("id").doUpdateSet((eb) => Object.fromEntries(setColumns.map((k) => [k, eb.ref(`excluded.${k}`)]))),
        )
        .execute(),
    );
    const itemColumns = Object.keys(catalog.items[0]).filter((k) => k !== "id") as Array<keyof ItemTable>;
    await insertChunked(catalog.items, (c) =>
      trx
        .insertInto("items")
        .values(c)
        .onConflict((oc) =>
          oc.column("id").doUpdateSet((eb) => Object.fromEntries(itemColumns.map((k) => [k, eb.ref(`excluded.${k}`)]))),
        )
        .execute(),
    );
    await removeDigitalItems(trx);
    const dex = catalog.items.flatMap((i) =>
      (JSON.parse(i.dex_ids) as number[]).map((d) => ({ item_id: i.id, dex_id: d })),
    );
    await insertChunked([...new Map(dex.map((d) => [`${d.dex_id}|${d.item_id}`, d])).values()], (c) =>
      trx.insertInto("item_dex").values(c).execute(),
    );
    const types = catalog.items.flatMap((i) =>
      (JSON.parse(i.types) as string[]).map((t) => ({ item_id: i.id, type: t })),
    );
    await insertChunked([...new Map(types.map((t) => [`${t.type}|${t.item_id}`, t])).values()], (c) =>
      trx.insertInto("item_types").values(c).execute(),
    );

    await insertPricePoints(trx, sqlite, points);

    const rates = daysBack(today, 90, 1).flatMap((day) =>
      Object.keys(BASE_RATES).map((currency) => ({ date: day, currency, per_usd: rateOn(currency, day) })),
    );
    await insertChunked(rates, (c) => trx.insertInto("fx_rates").values(c).execute());

    await seedLocations(trx);
    await trx
      .insertInto("seed_state")
      .values({ key: "catalog", value: fingerprint })
      .onConflict((oc) => oc.column("key").doUpdateSet({ value: fingerprint }))
      .execute();
  });
  for (const job of ["catalog", "sealed", "prices", "fx"]) await markSync(db, job, today);
  // Fresh statistics let the planner pick a selective index over walking the catalogue.
  await sql`analyze`.execute(db);
}

/**
 * Earlier seeds held the digital game's cards. Those nobody owns, sold or gave away go; the
 * few still referenced stay in the database but out of search (see the catalogue index).
 */
async function removeDigitalItems(db: DB): Promise<void> {
  const referenced = (table: "copies" | "disposals" | "offer_lines") => db.selectFrom(table).select(`${table}.item_id`);
  await db
    .deleteFrom("items")
    .where("series_id", "in", [...DIGITAL_SERIES])
    .where("id", "not in", referenced("copies"))
    .where("id", "not in", referenced("disposals"))
    .where("id", "not in", referenced("offer_lines"))
    .execute();
  await db
    .deleteFrom("sets")
    .where("series_id", "in", [...DIGITAL_SERIES])
    .where("id", "not in", db.selectFrom("items").select("items.set_id"))
    .execute();
  await db
    .deleteFrom("series")
    .where("id", "in", [...DIGITAL_SERIES])
    .where("id", "not in", db.selectFrom("sets").select("sets.series_id"))
    .execute();
}

async function seedLocations(db: DB): Promise<void> {
  const regions = getAllRegions().map((r) => ({ code: r.psgcCode, name: r.name, designation: r.designation ?? null }));
  const provinces = getAllProvinces().map((p) => ({ code: p.psgcCode, name: p.name, region_code: p.regionCode }));
  const cities: Array<{ code: string; name: string; province_code: string | null; region_code: string }> =
    provinces.flatMap((p) =>
      getMunicipalitiesByProvince(p.code).map((m) => ({
        code: m.psgcCode,
        name: m.name,
        province_code: p.code,
        region_code: p.region_code,
      })),
    );
  // Metro Manila has no provinces: its cities hang directly off the region.
  for (const r of regions) {
    if (provinces.some((p) => p.region_code === r.code)) continue;
    for (const m of getMunicipalitiesByProvince(r.code))
      cities.push({ code: m.psgcCode, name: m.name, province_code: null, region_code: r.code });
  }
  await insertChunked(regions, (c) => db.insertInto("regions").values(c).execute());
  await insertChunked(provinces, (c) => db.insertInto("provinces").values(c).execute());
  await insertChunked([...new Map(cities.map((c) => [c.code, c])).values()], (c) =>
    db.insertInto("cities").values(c).execute(),
  );
}

/**
 * The demonstration price feed: on the first start of each day it records that day's prices
 * and exchange rates, which is what makes the freshness of the meta record real.
 */
function pricePointInsert(db: DB): CompiledQuery {
  return db
    .insertInto("price_points")
    .values({ item_id: "", date: "", usd: 0, eur: 0 })
    .onConflict((oc) =>
      oc
        .columns(["item_id", "date"])
        .doUpdateSet((eb) => ({ usd: eb.ref("excluded.usd"), eur: eb.ref("excluded.eur") })),
    )
    .compile();
}

export async function recordDailyPrices(db: DB, sqlite: SQLite.Database | null): Promise<boolean> {
  const today = dayString(new Date());
  const fx = await db.selectFrom("sync_runs").select("detail").where("job", "=", "fx").executeTakeFirst();
  if (fx?.detail === today) return false;
  const items = await db
    .selectFrom("items")
    .select(["id", "kind", "rarity", "product_type", "release_date", "language", "variants", "dex_ids"])
    .execute();
  const eurToday = rateOn("EUR", today);
  const at = nowIso();
  await db.transaction().execute(async (trx) => {
    const rates = Object.keys(BASE_RATES).map((currency) => ({
      date: today,
      currency,
      per_usd: rateOn(currency, today),
    }));
    await trx
      .insertInto("fx_rates")
      .values(rates)
      .onConflict((oc) => oc.doNothing())
      .execute();
    const points = items.map((item) => {
      const model = priceModel(priceInput(item));
      return [item.id, today, model.usdOn(today), model.eurOn(today, eurToday)];
    });
    await insertPricePoints(trx, sqlite, points);
    const update = trx
      .updateTable("items")
      .set({ usd: 0, eur: 0, price_updated_at: "" })
      .where("id", "=", "")
      .compile();
    await bulkRun(
      trx,
      sqlite,
      update,
      points.map(([id, , usd, eur]) => [usd, eur, at, id]),
    );
  });
  for (const job of ["prices", "fx"]) await markSync(db, job, today);
  return true;
}
