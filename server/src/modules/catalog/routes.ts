import type { FastifyInstance } from "fastify";
import { z } from "zod";
import type { ExpressionBuilder, SelectQueryBuilder } from "kysely";
import type { AppContext } from "../../context";
import type { Database, ItemTable, SetTable } from "../../db/schema";
import { notFound } from "../../http/errors";
import { likeContains } from "../../db/like";
import { decodeCursor, encodeCursor, isOffset, json, parse } from "../../http/util";
import type { CatalogIndex } from "./search-index";
import { ItemCache } from "./item-cache";
import { PageCache } from "./page-cache";
import { normalizeName } from "./text";
import {
  browseBody,
  cardLanguage,
  itemKind,
  priceHistoryQuery,
  searchQuery,
  setType,
  type CatalogFilter,
} from "@quorvel/domain";

type ItemQuery = SelectQueryBuilder<Database, "items", ItemTable>;
type FilterLists = Omit<CatalogFilter, "kind" | "nameContains" | "releasedAfter" | "releasedBefore" | "promo" | "not">;

export function priceView(item: Pick<ItemTable, "usd" | "eur" | "price_updated_at">) {
  if (item.usd === null && item.eur === null) return null;
  return {
    usd: item.usd,
    source: "tcgplayer",
    basis: "market",
    flags: { estimatedFromCardmarket: false, allLanguages: false },
    cardmarket: item.eur === null ? null : { eur: item.eur, allLanguages: false },
    updatedAt: item.price_updated_at ?? undefined,
  };
}

export function itemView(item: ItemTable, setName: string) {
  return {
    id: item.id,
    kind: item.kind,
    name: item.name,
    language: item.language,
    setId: item.set_id,
    setName,
    seriesId: item.series_id,
    setType: item.set_type,
    number: item.number,
    rarity: item.rarity,
    category: item.category,
    illustrator: item.illustrator,
    hp: item.hp,
    stage: item.stage,
    dexIds: json<number[]>(item.dex_ids, []),
    types: json<string[]>(item.types, []),
    variants: json<string[]>(item.variants, []),
    regulationMark: item.regulation_mark,
    productType: item.product_type,
    barcode: item.barcode,
    releaseDate: item.release_date,
    price: priceView(item),
  };
}

function setView(s: SetTable) {
  return {
    id: s.id,
    name: s.name,
    names: json<Record<string, string>>(s.names, {}),
    seriesId: s.series_id,
    releaseDate: s.release_date,
    officialCount: s.official_count,
    cardCount: s.card_count,
    abbreviation: s.abbreviation,
    setType: s.set_type,
    languages: json<string[]>(s.languages, []),
  };
}

function applyLists(query: ItemQuery, lists: FilterLists, negate: boolean): ItemQuery {
  const op = negate ? "not in" : "in";
  const columns = [
    ["setIds", "set_id"],
    ["seriesIds", "series_id"],
    ["rarities", "rarity"],
    ["illustrators", "illustrator"],
    ["productTypes", "product_type"],
    ["setTypes", "set_type"],
    ["promoStamps", "promo_stamp"],
  ] as const;
  for (const [key, column] of columns) {
    const values = lists[key];
    if (values?.length) query = query.where(column, op, values as string[]);
  }
  if (lists.dexIds?.length) {
    const ids = lists.dexIds;
    query = query.where("id", op, (eb: ExpressionBuilder<Database, "items">) =>
      eb.selectFrom("item_dex").select("item_dex.item_id").where("item_dex.dex_id", "in", ids),
    );
  }
  if (lists.types?.length) {
    const types = lists.types;
    query = query.where("id", op, (eb: ExpressionBuilder<Database, "items">) =>
      eb.selectFrom("item_types").select("item_types.item_id").where("item_types.type", "in", types),
    );
  }
  return query;
}

export function applyFilter(query: ItemQuery, filter: CatalogFilter): ItemQuery {
  if (filter.kind) query = query.where("kind", "=", filter.kind);
  if (filter.nameContains) query = query.where(likeContains("name_norm", normalizeName(filter.nameContains)));
  if (filter.releasedAfter) query = query.where("release_date", ">=", filter.releasedAfter);
  if (filter.releasedBefore) query = query.where("release_date", "<=", filter.releasedBefore);
  if (filter.promo === "only") query = query.where("set_type", "=", "promo");
  if (filter.promo === "exclude") query = query.where("set_type", "!=", "promo");
  query = applyLists(query, filter, false);
  if (filter.not) query = applyLists(query, filter.not, true);
  return query;
}

const setsQuery = z.object({
  lang: cardLanguage.optional(),
  series: z.string().max(64).optional(),
  type: setType.optional(),
});
const topQuery = z.object({
  lang: cardLanguage.optional(),
  kind: itemKind.default("card"),
  setId: z.string().max(64).optional(),
  limit: z.coerce.number().int().min(1).max(100).default(20),
});
const facetsQuery = z.object({ lang: cardLanguage.optional(), kind: itemKind.optional() });
const JSON_TYPE = "application/json; charset=utf-8";
const HISTORY_DAYS = { "30d": 30, "90d": 90, "1y": 365, all: 100_000 } as const;

export function catalogRoutes(app: FastifyInstance, ctx: AppContext, index: CatalogIndex): void {
  const { db } = ctx;
  // Set names are needed on every item answer; the set list is small and changes only with the seed.
  let setNames: Map<string, string> | null = null;
  const nameOfSet = async (id: string) => {
    if (!setNames)
      setNames = new Map((await db.selectFrom("sets").select(["id", "name"]).execute()).map((s) => [s.id, s.name]));
    return setNames.get(id) ?? id;
  };
  const cache = new ItemCache(db, async (r) => itemView(r, await nameOfSet(r.set_id)));
  const pages = new PageCache();
  ctx.catalog = {
    invalidate: () => {
      cache.clear();
      pages.clear();
    },
  };
  const views = (rows: ItemTable[]) => cache.fromRows(rows);

  app.post("/v1/catalog/browse", async (request, reply) => {
    const body = parse(browseBody, request.body);
    const offset = decodeCursor(body.cursor, isOffset)?.o ?? 0;
    const key = `browse|${offset}|${JSON.stringify({ ...body, cursor: undefined })}`;
    return reply.type(JSON_TYPE).send(await pages.get(key, () => browsePage(body, offset)));
  });

  const browsePage = async (body: z.output<typeof browseBody>, offset: number) => {
    let query = applyFilter(db.selectFrom("items").selectAll(), body.filter);
    if (body.lang !== "all") query = query.where("language", "=", body.lang);
    switch (body.sort) {
      case "release_desc":
        query = query.orderBy("release_date", "desc").orderBy("set_id").orderBy("sort_number").orderBy("id");
        break;
      case "release_asc":
        query = query.orderBy("release_date", "asc").orderBy("set_id").orderBy("sort_number").orderBy("id");
        break;
      case "name":
        query = query.orderBy("name_norm").orderBy("id");
        break;
      case "number":
        query = query.orderBy("set_id").orderBy("sort_number").orderBy("id");
        break;
      case "price_desc":
        query = query.orderBy("usd", "desc").orderBy("id");
        break;
      case "price_asc":
        query = query.orderBy("usd", "asc").orderBy("id");
        break;
    }
    // Only the ids are read here; the items themselves mostly come from the cache.
    const rows = await query
      .clearSelect()
      .select("items.id")
      .limit(body.limit + 1)
      .offset(offset)
      .execute();
    return {
      items: await cache.views(rows.slice(0, body.limit).map((r) => r.id)),
      nextCursor: rows.length > body.limit ? encodeCursor({ o: offset + body.limit }) : null,
    };
  };

  app.get("/v1/catalog/search", async (request, reply) => {
    const q = parse(searchQuery, request.query);
    const offset = decodeCursor(q.cursor, isOffset)?.o ?? 0;
    const key = `search|${q.kind ?? ""}|${q.lang}|${offset}|${q.limit}|${q.q}`;
    const body = await pages.get(key, async () => {
      const ids = index.search(q.q, { kind: q.kind, language: q.lang === "all" ? undefined : q.lang });
      return {
        items: await cache.views(ids.slice(offset, offset + q.limit)),
        total: ids.length,
        nextCursor: offset + q.limit < ids.length ? encodeCursor({ o: offset + q.limit }) : null,
      };
    });
    return reply.type(JSON_TYPE).send(body);
  });

  let facetCache = new Map<string, unknown>();
  app.get("/v1/catalog/facets", async (request) => {
    const q = parse(facetsQuery, request.query);
    const key = `${q.lang ?? ""}|${q.kind ?? ""}`;
    if (facetCache.has(key)) return facetCache.get(key);
    const scope = <T extends ItemQuery>(query: T): T => {
      let s = query;
      if (q.lang) s = s.where("language", "=", q.lang) as T;
      if (q.kind) s = s.where("kind", "=", q.kind) as T;
      return s;
    };
    const count = (column: "rarity" | "illustrator" | "product_type" | "set_type" | "language") =>
      scope(db.selectFrom("items").selectAll())
        .clearSelect()
        .select([column, (eb) => eb.fn.countAll<number>().as("count")])
        .where(column, "is not", null)
        .groupBy(column)
        .orderBy("count", "desc")
        .execute() as unknown as Promise<Array<Record<string, string | number>>>;
    const toValues = (rows: Array<Record<string, string | number>>, column: string) =>
      rows.map((r) => ({ value: r[column] as string, count: Number(r.count) }));
    const types = await db
      .selectFrom("item_types")
      .innerJoin("items", "items.id", "item_types.item_id")
      .select(["item_types.type", (eb) => eb.fn.countAll<number>().as("count")])
      .$if(!!q.lang, (qb) => qb.where("items.language", "=", q.lang!))
      .groupBy("item_types.type")
      .orderBy("count", "desc")
      .execute();
    const sets = await db
      .selectFrom("sets")
      .selectAll()
      .where("card_count", ">", 0)
      .orderBy("release_date", "desc")
      .execute();
    const series = await db.selectFrom("series").selectAll().orderBy("release_date", "desc").execute();
    const answer = {
      series: series.map((s) => ({ id: s.id, name: s.name, releaseDate: s.release_date })),
      sets: sets.filter((s) => !q.lang || json<string[]>(s.languages, []).includes(q.lang)).map(setView),
      rarities: toValues(await count("rarity"), "rarity"),
      illustrators: toValues(await count("illustrator"), "illustrator"),
      productTypes: toValues(await count("product_type"), "product_type"),
      setTypes: toValues(await count("set_type"), "set_type"),
      languages: toValues(await count("language"), "language"),
      types: types.map((t) => ({ value: t.type, count: Number(t.count) })),
    };
    facetCache.set(key, answer);
    return answer;
  });
  app.addHook("onClose", async () => {
    facetCache = new Map();
  });

  app.get("/v1/catalog/items/:id", async (request) => {
    const { id } = request.params as { id: string };
    const item = await db.selectFrom("items").selectAll().where("id", "=", id).executeTakeFirst();
    if (!item) throw notFound("no such item");
    const set = await db.selectFrom("sets").selectAll().where("id", "=", item.set_id).executeTakeFirstOrThrow();
    const sealed =
      item.kind === "card"
        ? await db
            .selectFrom("items")
            .selectAll()
            .where("set_id", "=", item.set_id)
            .where("kind", "=", "sealed")
            .orderBy("usd", "desc")
            .execute()
        : [];
    return { ...itemView(item, set.name), set: setView(set), sealedProducts: await views(sealed) };
  });

  app.get("/v1/catalog/items/:id/price-history", async (request) => {
    const { id } = request.params as { id: string };
    const q = parse(priceHistoryQuery, request.query);
    const item = await db.selectFrom("items").select(["id"]).where("id", "=", id).executeTakeFirst();
    if (!item) throw notFound("no such item");
    const from = new Date(Date.now() - HISTORY_DAYS[q.range] * 86_400_000).toISOString().slice(0, 10);
    const points = await db
      .selectFrom("price_points")
      .select(["date", "usd", "eur"])
      .where("item_id", "=", id)
      .where("date", ">=", from)
      .orderBy("date")
      .execute();
    return {
      itemId: id,
      range: q.range,
      currency: "USD",
      points: points.map((p) => ({ date: p.date, usd: p.usd, eur: p.eur })),
    };
  });

  app.get("/v1/catalog/sets", async (request) => {
    const q = parse(setsQuery, request.query);
    let query = db.selectFrom("sets").selectAll().where("card_count", ">", 0);
    if (q.series) query = query.where("series_id", "=", q.series);
    if (q.type) query = query.where("set_type", "=", q.type);
    const rows = await query.orderBy("release_date", "desc").orderBy("id").execute();
    return { items: rows.map(setView).filter((s) => !q.lang || s.languages.includes(q.lang)) };
  });

  app.get("/v1/catalog/sets/:id", async (request) => {
    const { id } = request.params as { id: string };
    const set = await db.selectFrom("sets").selectAll().where("id", "=", id).executeTakeFirst();
    if (!set) throw notFound("no such set");
    const items = await db
      .selectFrom("items")
      .selectAll()
      .where("set_id", "=", id)
      .orderBy("kind")
      .orderBy("sort_number")
      .orderBy("id")
      .execute();
    const all = await views(items);
    return {
      ...setView(set),
      cards: all.filter((i) => i.kind === "card"),
      sealed: all.filter((i) => i.kind === "sealed"),
    };
  });

  app.get("/v1/catalog/top-cards", async (request) => {
    const q = parse(topQuery, request.query);
    let query = db.selectFrom("items").selectAll().where("kind", "=", q.kind).where("usd", "is not", null);
    if (q.lang) query = query.where("language", "=", q.lang);
    if (q.setId) query = query.where("set_id", "=", q.setId);
    const rows = await query.orderBy("usd", "desc").orderBy("id").limit(q.limit).execute();
    return { items: await views(rows) };
  });
}
