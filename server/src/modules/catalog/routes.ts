import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { sendEncoded, typedOnly } from "../../http/schema";
import {
  browseBody,
  cardLanguage,
  facets,
  itemDetail,
  itemKind,
  itemPage,
  priceHistory,
  priceHistoryQuery,
  searchQuery,
  setDetail,
  setList,
  setType,
  topItems,
} from "@quorvel/domain";
import type { CatalogIndex } from "./search-index";
import { CatalogService } from "./service";
import { setPictureHost } from "./views";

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
const idParams = z.object({ id: z.string() });
// Browse and search pages leave the cache already encoded; their schema types them only.
const listPage = typedOnly(itemPage);

export function catalogRoutes(app: App, ctx: AppContext, index: CatalogIndex): void {
  setPictureHost(ctx.config.pictureHost);
  const catalog = new CatalogService(ctx.db, index);
  ctx.catalog = catalog;
  app.addHook("onClose", async () => catalog.close());

  app.post(
    "/v1/catalog/browse",
    { schema: { body: browseBody, response: { 200: listPage } } },
    async (request, reply) => sendEncoded(reply, await catalog.browse(request.body)),
  );

  app.get(
    "/v1/catalog/search",
    { schema: { querystring: searchQuery, response: { 200: listPage } } },
    async (request, reply) => sendEncoded(reply, await catalog.search(request.query)),
  );

  app.get("/v1/catalog/facets", { schema: { querystring: facetsQuery, response: { 200: facets } } }, (request) =>
    catalog.facets(request.query),
  );

  app.get("/v1/catalog/items/:id", { schema: { params: idParams, response: { 200: itemDetail } } }, (request) =>
    catalog.item(request.params.id),
  );

  app.get(
    "/v1/catalog/items/:id/price-history",
    { schema: { params: idParams, querystring: priceHistoryQuery, response: { 200: priceHistory } } },
    (request) => catalog.priceHistory(request.params.id, request.query.range),
  );

  app.get(
    "/v1/catalog/sets",
    { schema: { querystring: setsQuery, response: { 200: typedOnly(setList) } } },
    async (request, reply) => sendEncoded(reply, await catalog.sets(request.query)),
  );

  app.get(
    "/v1/catalog/sets/:id",
    { schema: { params: idParams, response: { 200: typedOnly(setDetail) } } },
    async (request, reply) => sendEncoded(reply, await catalog.set(request.params.id)),
  );

  app.get(
    "/v1/catalog/top-cards",
    { schema: { querystring: topQuery, response: { 200: topItems } } },
    async (request) => ({
      items: await catalog.topItems(request.query),
    }),
  );
}
