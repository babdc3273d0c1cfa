import type { ExpressionBuilder, SelectQueryBuilder } from "kysely";
import type { z } from "zod";
import type { DB } from "../../db/database";
import type { Database, ItemTable } from "../../db/schema";
import { likeContains } from "../../db/like";
import { notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, isOffset, json } from "../../http/util";
import type {
  browseBody,
  CatalogFilter,
  CatalogItem,
  Facets,
  ItemKind,
  PRICE_HISTORY_RANGES,
  searchQuery,
} from "@quorvel/domain";
import type { CatalogIndex } from "./search-index";
import { ItemCache } from "./item-cache";
import { PageCache } from "./page-cache";
import { normalizeName } from "./text";
import { itemView, setView } from "./views";
import { dayString, daysBetween, priceInput, priceModel, rateOn } from "../../seed/prices";

type ItemQuery = SelectQueryBuilder<Database, "items", ItemTable>;
type FilterLists = Omit<CatalogFilter, "kind" | "nameContains" | "releasedAfter" | "releasedBefore" | "promo" | "not">;

const HISTORY_DAYS = { "30d": 30, "90d": 90, "1y": 365, all: 100_000 } as const;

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
    const values: readonly string[] | undefined = lists[key];
    if (values?.length) query = query.where(column, op, [...values]);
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

/**
 * The catalogue's reads. Items, set names, facets and whole list pages are kept in memory,
 * since the catalogue changes only when the daily prices are recorded (`invalidate`).
 */
export class CatalogService {
  // Set names are needed on every item answer; the set list is small and changes only with the seed.
  private setNames: Map<string, string> | null = null;
  private readonly items: ItemCache<CatalogItem>;
  private readonly pages = new PageCache();
  private facetCache = new Map<string, Facets>();

  constructor(
    private readonly db: DB,
    private readonly index: CatalogIndex,
  ) {
    this.items = new ItemCache(db, async (r) => itemView(r, await this.nameOfSet(r.set_id)));
  }

  invalidate(): void {
    this.items.clear();
    this.pages.clear();
  }

  close(): void {
    this.facetCache = new Map();
  }

  private async nameOfSet(id: string): Promise<string> {
    if (!this.setNames)
      this.setNames = new Map(
        (await this.db.selectFrom("sets").select(["id", "name"]).execute()).map((s) => [s.id, s.name]),
      );
    return this.setNames.get(id) ?? id;
  }

  /** The views of the given items, in order. */
  views(ids: string[]): Promise<CatalogItem[]> {
    return this.items.views(ids);
  }

  /** A browse page, already encoded. */
  async browse(body: z.output<typeof browseBody>): Promise<Buffer> {
    const offset = decodeCursor(body.cursor, isOffset)?.o ?? 0;
    const key = `browse|${offset}|${JSON.stringify({ ...body, cursor: undefined })}`;
    return this.pages.get(key, () => this.browsePage(body, offset));
  }

  private async browsePage(body: z.output<typeof browseBody>, offset: number) {
    if (body.q) {
      const sort = body.sort === "relevance" ? "relevance" : body.sort;
      const ids = this.index.search(
        body.q,
        { ...body.filter, language: body.lang === "all" ? undefined : body.lang },
        sort,
      );
      return this.pageOf(ids, offset, body.limit);
    }
    let query = applyFilter(this.db.selectFrom("items").selectAll(), body.filter);
    if (body.lang !== "all") query = query.where("language", "=", body.lang);
    switch (body.sort) {
      case "relevance":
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
    const counted = await query
      .clearSelect()
      .clearOrderBy()
      .select((eb) => eb.fn.countAll<number>().as("total"))
      .executeTakeFirst();
    return {
      items: await this.items.views(rows.slice(0, body.limit).map((r) => r.id)),
      total: Number(counted?.total ?? 0),
      nextCursor: rows.length > body.limit ? encodeCursor({ o: offset + body.limit }) : null,
    };
  }

  private async pageOf(ids: string[], offset: number, limit: number) {
    return {
      items: await this.items.views(ids.slice(offset, offset + limit)),
      total: ids.length,
      nextCursor: offset + limit < ids.length ? encodeCursor({ o: offset + limit }) : null,
    };
  }

  /** A search page, already encoded. */
  async search(q: z.output<typeof searchQuery>): Promise<Buffer> {
    const offset = decodeCursor(q.cursor, isOffset)?.o ?? 0;
    const key = `search|${q.kind ?? ""}|${q.lang}|${offset}|${q.limit}|${q.q}`;
    return this.pages.get(key, () =>
      this.pageOf(
        this.index.search(q.q, { kind: q.kind, language: q.lang === "all" ? undefined : q.lang }),
        offset,
        q.limit,
      ),
    );
  }

  async facets(q: { lang?: string; kind?: ItemKind }): Promise<Facets> {
    const key = `${q.lang ?? ""}|${q.kind ?? ""}`;
    const kept = this.facetCache.get(key);
    if (kept) return kept;
    const { db } = this;
    const count = async (column: "rarity" | "illustrator" | "product_type" | "set_type" | "language") => {
      let query = db
        .selectFrom("items")
        .select([column, (eb) => eb.fn.countAll<number>().as("count")])
        .where(column, "is not", null);
      if (q.lang) query = query.where("language", "=", q.lang);
      if (q.kind) query = query.where("kind", "=", q.kind);
      const rows = await query.groupBy(column).orderBy("count", "desc").execute();
      return rows.map((r) => ({ value: String(r[column]), count: Number(r.count) }));
    };
    let typeQuery = db
      .selectFrom("item_types")
      .innerJoin("items", "items.id", "item_types.item_id")
      .select(["item_types.type", (eb) => eb.fn.countAll<number>().as("count")]);
    if (q.lang) typeQuery = typeQuery.where("items.language", "=", q.lang);
    const types = await typeQuery.groupBy("item_types.type").orderBy("count", "desc").execute();
    const sets = await db
      .selectFrom("sets")
      .selectAll()
      .where("card_count", ">", 0)
      .orderBy("release_date", "desc")
      .execute();
    const series = await db.selectFrom("series").selectAll().orderBy("release_date", "desc").execute();
    const answer: Facets = {
      series: series.map((s) => ({ id: s.id, name: s.name, releaseDate: s.release_date })),
      sets: sets.filter((s) => !q.lang || json<string[]>(s.languages, []).includes(q.lang)).map(setView),
      rarities: await count("rarity"),
      illustrators: await count("illustrator"),
      productTypes: await count("product_type"),
      setTypes: await count("set_type"),
      languages: await count("language"),
      types: types.map((t) => ({ value: t.type, count: Number(t.count) })),
    };
    this.facetCache.set(key, answer);
    return answer;
  }

  async item(id: string) {
    const { db } = this;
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
    return { ...itemView(item, set.name), set: setView(set), sealedProducts: await this.items.fromRows(sealed) };
  }

  async priceHistory(id: string, range: (typeof PRICE_HISTORY_RANGES)[number]) {
    const { db } = this;
    const item = await db
      .selectFrom("items")
      .select(["id", "kind", "rarity", "product_type", "release_date", "language", "variants", "dex_ids"])
      .where("id", "=", id)
      .executeTakeFirst();
    if (!item) throw notFound("no such item");
    const from = dayString(new Date(Date.now() - HISTORY_DAYS[range] * 86_400_000));
    const stored = await db
      .selectFrom("price_points")
      .select(["date", "usd", "eur"])
      .where("item_id", "=", id)
      .where("date", ">=", from)
      .orderBy("date")
      .execute();
    // The recorded feed reaches back some months; before it, the price model gives the
    // same walk the feed records, a point a week (every other week over the whole history).
    const model = priceModel(priceInput(item));
    const until = stored[0]?.date ?? dayString(new Date());
    const older: Array<{ date: string; usd: number | null; eur: number | null }> = [];
    const step = range === "all" ? 14 : 7;
    const start = model.firstDay.localeCompare(from) > 0 ? model.firstDay : from;
    for (const day of daysBetween(start, until, step)) {
      const usd = model.usdOn(day);
      if (usd !== null) older.push({ date: day, usd, eur: model.eurOn(day, rateOn("EUR", day)) });
    }
    return {
      itemId: id,
      range,
      currency: "USD",
      points: [...older, ...stored.map((p) => ({ date: p.date, usd: p.usd, eur: p.eur }))],
    };
  }

  /** The set list, already encoded. */
  sets(q: { lang?: string; series?: string; type?: string }): Promise<Buffer> {
    return this.pages.get(`sets|${q.lang ?? ""}|${q.series ?? ""}|${q.type ?? ""}`, () => this.setList(q));
  }

  private async setList(q: { lang?: string; series?: string; type?: string }) {
    let query = this.db.selectFrom("sets").selectAll().where("card_count", ">", 0);
    if (q.series) query = query.where("series_id", "=", q.series);
    if (q.type) query = query.where("set_type", "=", q.type);
    const rows = await query.orderBy("release_date", "desc").orderBy("id").execute();
    return { items: rows.map(setView).filter((s) => !q.lang || s.languages.includes(q.lang)) };
  }

  /** A set with its cards and sealed products, already encoded. */
  set(id: string): Promise<Buffer> {
    return this.pages.get(`set|${id}`, () => this.setWithItems(id));
  }

  private async setWithItems(id: string) {
    const { db } = this;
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
    const all = await this.items.fromRows(items);
    return {
      ...setView(set),
      cards: all.filter((i) => i.kind === "card"),
      sealed: all.filter((i) => i.kind === "sealed"),
    };
  }

  async topItems(q: { lang?: string; kind: ItemKind; setId?: string; limit: number }) {
    let query = this.db.selectFrom("items").selectAll().where("kind", "=", q.kind).where("usd", "is not", null);
    if (q.lang) query = query.where("language", "=", q.lang);
    if (q.setId) query = query.where("set_id", "=", q.setId);
    const rows = await query.orderBy("usd", "desc").orderBy("id").limit(q.limit).execute();
    return this.items.fromRows(rows);
  }
}
