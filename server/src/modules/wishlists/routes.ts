import { z } from "zod";
import {
  boardMatches as boardMatchesAnswer,
  missingWishlistAnswer,
  removedAnswer,
  wishAlertInput,
  wishAlertList,
  wishAlertsPatch,
  wishItemIds,
  wishItemInput,
  wishItemPatch,
  wishItemRecord,
  wishItemsAdded,
  wishItemsBulkDelete,
  wishItemsBulkInput,
  wishedItems as wishedItemsAnswer,
  wishlistDeleted,
  wishlistDetail as wishlistDetailAnswer,
  wishlistInput,
  wishlistList,
  wishlistPatch,
  wishlistRecord as wishlistRecordAnswer,
} from "@quorvel/domain";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { conflict } from "../../http/errors";
import { requireUser } from "../../auth/session";
import { boardMatches } from "./matches";
import { collectionToWishlist } from "../collections/wish";
import {
  addWishItems,
  alertRows,
  createWishlist,
  deleteWishItems,
  deleteWishlist,
  editWishItem,
  editWishlist,
  itemRecords,
  listWishlists,
  removeAcquired,
  setAlert,
  setAlertsEnabled,
  wishedItems,
  wishlistDetail,
  wishlistItemIds,
  wishlistRecord,
} from "./service";

const idParams = z.object({ id: z.string().max(64) });
const fromCollectionParams = z.object({ id: z.string().max(64), collectionId: z.string().max(64) });
const rowParams = z.object({ id: z.string().max(64), itemRowId: z.string().max(64) });
const signedIn = { access: requireUser };

/** Wishlists, their rows and price alerts, board matches, and the wished items of card tiles. */
export function wishlistRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;

  app.get("/v1/wishlists", { config: signedIn, schema: { response: { 200: wishlistList } } }, async (request) => ({
    items: await listWishlists(db, requireUser(request).id),
  }));
  app.post(
    "/v1/wishlists",
    { config: signedIn, schema: { body: wishlistInput, response: { 201: wishlistRecordAnswer } } },
    async (request, reply) => {
      const row = await createWishlist(db, requireUser(request).id, request.body);
      return reply.status(201).send(await wishlistRecord(db, row));
    },
  );
  app.post(
    "/v1/wishlists/:id/items/from-collection/:collectionId",
    { config: signedIn, schema: { params: fromCollectionParams, response: { 200: missingWishlistAnswer } } },
    (request) => collectionToWishlist(db, requireUser(request).id, request.params.id, request.params.collectionId),
  );
  app.get(
    "/v1/wishlists/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: wishlistDetailAnswer } } },
    (request) => wishlistDetail(db, requireUser(request).id, request.params.id),
  );
  app.patch(
    "/v1/wishlists/:id",
    { config: signedIn, schema: { params: idParams, body: wishlistPatch, response: { 200: wishlistRecordAnswer } } },
    async (request) =>
      wishlistRecord(db, await editWishlist(db, requireUser(request).id, request.params.id, request.body)),
  );
  app.delete(
    "/v1/wishlists/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: wishlistDeleted } } },
    async (request) => {
      await deleteWishlist(db, requireUser(request).id, request.params.id);
      return { id: request.params.id, deleted: true as const };
    },
  );
  app.delete(
    "/v1/wishlists/:id/acquired",
    { config: signedIn, schema: { params: idParams, response: { 200: removedAnswer } } },
    async (request) => ({ removed: await removeAcquired(db, requireUser(request).id, request.params.id) }),
  );

  app.post(
    "/v1/wishlists/:id/items",
    { config: signedIn, schema: { params: idParams, body: wishItemInput, response: { 201: wishItemRecord } } },
    async (request, reply) => {
      const userId = requireUser(request).id;
      const { added } = await addWishItems(db, userId, request.params.id, [request.body]);
      if (!added.length) throw conflict("this card is already on the list");
      return reply.status(201).send((await itemRecords(db, userId, added))[0]);
    },
  );
  app.post(
    "/v1/wishlists/:id/items/bulk",
    { config: signedIn, schema: { params: idParams, body: wishItemsBulkInput, response: { 200: wishItemsAdded } } },
    async (request) => {
      const userId = requireUser(request).id;
      const { added, skipped } = await addWishItems(db, userId, request.params.id, request.body.items);
      return { added: await itemRecords(db, userId, added), skipped };
    },
  );
  app.post(
    "/v1/wishlists/:id/items/bulk-delete",
    { config: signedIn, schema: { params: idParams, body: wishItemsBulkDelete, response: { 200: removedAnswer } } },
    async (request) => ({
      removed: await deleteWishItems(db, requireUser(request).id, request.params.id, request.body.ids),
    }),
  );
  app.patch(
    "/v1/wishlists/:id/items/:itemRowId",
    { config: signedIn, schema: { params: rowParams, body: wishItemPatch, response: { 200: wishItemRecord } } },
    async (request) => {
      const userId = requireUser(request).id;
      const { id, itemRowId } = request.params;
      const row = await editWishItem(db, userId, id, itemRowId, request.body);
      return (await itemRecords(db, userId, [row]))[0];
    },
  );
  app.delete(
    "/v1/wishlists/:id/items/:itemRowId",
    { config: signedIn, schema: { params: rowParams, response: { 200: removedAnswer } } },
    async (request) => ({
      removed: await deleteWishItems(db, requireUser(request).id, request.params.id, [request.params.itemRowId]),
    }),
  );
  app.get(
    "/v1/wishlists/:id/items/ids",
    { config: signedIn, schema: { params: idParams, response: { 200: wishItemIds } } },
    (request) => wishlistItemIds(db, requireUser(request).id, request.params.id),
  );

  app.get(
    "/v1/wishlists/:id/alerts",
    { config: signedIn, schema: { params: idParams, response: { 200: wishAlertList } } },
    (request) => alertRows(db, requireUser(request).id, request.params.id),
  );
  app.post(
    "/v1/wishlists/:id/alerts",
    { config: signedIn, schema: { params: idParams, body: wishAlertInput, response: { 200: wishItemRecord } } },
    async (request) => {
      const userId = requireUser(request).id;
      const row = await setAlert(db, userId, request.params.id, request.body);
      return (await itemRecords(db, userId, [row]))[0];
    },
  );
  app.patch(
    "/v1/wishlists/:id/alerts",
    { config: signedIn, schema: { params: idParams, body: wishAlertsPatch, response: { 200: wishAlertList } } },
    async (request) => {
      const userId = requireUser(request).id;
      await setAlertsEnabled(db, userId, request.params.id, request.body.enabled);
      return alertRows(db, userId, request.params.id);
    },
  );

  app.get(
    "/v1/wishlists/:id/board-matches",
    { config: signedIn, schema: { params: idParams, response: { 200: boardMatchesAnswer } } },
    async (request) => ({ items: await boardMatches(db, requireUser(request).id, request.params.id) }),
  );

  app.get(
    "/v1/wished-items",
    { config: signedIn, schema: { response: { 200: wishedItemsAnswer } } },
    async (request) => ({
      items: await wishedItems(db, requireUser(request).id),
    }),
  );
}
