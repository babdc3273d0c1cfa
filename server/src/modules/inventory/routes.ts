import { z } from "zod";
import type { AppContext } from "../../context";
import { ApiError } from "../../http/errors";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { idempotent } from "./idempotency";
import { CollectionMemo } from "./collection-memo";
import { applyEdit, InventoryRepository } from "./repository";
import { checkCopyBinder } from "../binders/repository";
import {
  addCopyAnswer,
  addCopyBody,
  adjustCopyBody,
  bulkAnswer,
  bulkBody,
  bulkEditBody,
  bulkMoveBody,
  bulkTradeBody,
  bulkUndoBody,
  cardCondition,
  cardLanguage,
  copyChange,
  copyIds,
  copyMove,
  copyPage,
  disposalRecord,
  disposeAnswer,
  disposeCopyBody,
  editCopyBody,
  gradingCompany,
  inventoryFacets,
  itemKind,
  lots,
  moveCopyBody,
  ownedCardPage,
  paging,
  tradeFlagBody,
  undoAnswer,
} from "@quorvel/domain";

const booleanQuery = z.enum(["true", "false", "1", "0"]).transform((v) => v === "true" || v === "1");

/** Filters of "My cards", shared by the card list, the facets and bulk selection. */
const ownedFilter = z.object({
  q: z.string().trim().max(100).optional(),
  set: z.string().max(64).optional(),
  rarity: z.string().max(80).optional(),
  variant: z.string().max(80).optional(),
  condition: cardCondition.optional(),
  lang: cardLanguage.optional(),
  graded: booleanQuery.optional(),
  grader: gradingCompany.optional(),
  trade: booleanQuery.optional(),
  binder: z.string().max(64).optional(),
  kind: itemKind.optional(),
  item: z.string().max(80).optional(),
});
const CARD_SORTS = ["added", "name", "value", "set", "quantity"] as const;
const cardsQuery = ownedFilter.extend({ sort: z.enum(CARD_SORTS).default("added") }).extend(paging.shape);
const copiesQuery = ownedFilter.extend(paging.shape);
const disposalPatch = z.strictObject({
  price: z.number().min(0).max(100_000_000).nullable().optional(),
  currency: z
    .string()
    .regex(/^[A-Z]{3}$/)
    .nullable()
    .optional(),
  note: z.string().trim().max(500).nullable().optional(),
  at: z.iso.date().optional(),
});
const idParams = z.object({ id: z.string() });
const signedIn = { access: requireUser };

export function inventoryRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  const copies = new InventoryRepository(db);
  const answers = new CollectionMemo(db);

  app.get(
    "/v1/inventory/copies",
    { config: signedIn, schema: { querystring: copiesQuery, response: { 200: copyPage } } },
    (request) => copies.copies(requireUser(request).id, request.query),
  );

  app.post(
    "/v1/inventory/copies",
    { config: signedIn, schema: { body: addCopyBody, response: { "2xx": addCopyAnswer } } },
    async (request, reply) => {
      const user = requireUser(request);
      return idempotent(db, request, reply, user.id, "copies.add", async (trx) => ({
        status: 201,
        body: await copies.add(trx, user.id, request.body),
      }));
    },
  );

  app.patch(
    "/v1/inventory/copies/:id",
    { config: signedIn, schema: { params: idParams, body: editCopyBody, response: { 200: copyChange } } },
    (request) => copies.edit(requireUser(request).id, request.params.id, request.body),
  );

  app.delete("/v1/inventory/copies/:id", { schema: { params: idParams, response: { 200: copyChange } } }, (request) =>
    copies.change(requireUser(request).id, request.params.id, "delete", () => null),
  );

  app.post(
    "/v1/inventory/copies/:id/adjust",
    { config: signedIn, schema: { params: idParams, body: adjustCopyBody, response: { 200: copyChange } } },
    async (request, reply) => {
      const user = requireUser(request);
      const { id } = request.params;
      return idempotent(db, request, reply, user.id, `copies.adjust:${id}`, async (trx) => ({
        status: 200,
        body: await copies.adjust(trx, user.id, id, request.body.delta),
      }));
    },
  );

  app.post(
    "/v1/inventory/copies/:id/move",
    { config: signedIn, schema: { params: idParams, body: moveCopyBody, response: { 200: copyMove } } },
    (request) => copies.move(requireUser(request).id, request.params.id, request.body),
  );

  app.post(
    "/v1/inventory/copies/:id/dispose",
    { config: signedIn, schema: { params: idParams, body: disposeCopyBody, response: { 201: disposeAnswer } } },
    async (request, reply) => {
      const result = await copies.dispose(requireUser(request).id, request.params.id, request.body);
      reply.status(201);
      return result;
    },
  );

  app.patch(
    "/v1/inventory/disposals/:id",
    { config: signedIn, schema: { params: idParams, body: disposalPatch, response: { 200: disposalRecord } } },
    (request) => copies.editDisposal(requireUser(request).id, request.params.id, request.body),
  );

  app.post(
    "/v1/inventory/disposals/:id/complete",
    { schema: { params: idParams, response: { 200: disposalRecord } } },
    (request) => copies.completeDisposal(requireUser(request).id, request.params.id),
  );

  app.put(
    "/v1/inventory/copies/:id/trade",
    { config: signedIn, schema: { params: idParams, body: tradeFlagBody, response: { 200: copyChange } } },
    (request) => copies.setTrade(requireUser(request).id, request.params.id, request.body),
  );

  app.get(
    "/v1/inventory/items/:itemId/lots",
    { schema: { params: z.object({ itemId: z.string() }), response: { 200: lots } } },
    (request) => copies.lots(requireUser(request).id, request.params.itemId),
  );

  app.get(
    "/v1/inventory/cards",
    { config: signedIn, schema: { querystring: cardsQuery, response: { 200: ownedCardPage } } },
    (request) => {
      const userId = requireUser(request).id;
      return answers.get(userId, `cards|${JSON.stringify(request.query)}`, () => copies.cards(userId, request.query));
    },
  );

  app.get(
    "/v1/inventory/facets",
    { config: signedIn, schema: { querystring: ownedFilter, response: { 200: inventoryFacets } } },
    (request) => {
      const userId = requireUser(request).id;
      return answers.get(userId, `facets|${JSON.stringify(request.query)}`, () => copies.facets(userId, request.query));
    },
  );

  app.get(
    "/v1/inventory/bulk/select",
    { config: signedIn, schema: { querystring: ownedFilter, response: { 200: copyIds } } },
    async (request) => ({ ids: await copies.select(requireUser(request).id, request.query) }),
  );

  app.post(
    "/v1/inventory/bulk/delete",
    { config: signedIn, schema: { body: bulkBody, response: { 200: bulkAnswer } } },
    (request) => copies.bulk(requireUser(request).id, request.body.ids, "delete", () => null),
  );
  app.post(
    "/v1/inventory/bulk/edit",
    { config: signedIn, schema: { body: bulkEditBody, response: { 200: bulkAnswer } } },
    async (request) => {
      const { ids, patch } = request.body;
      if (patch.variant)
        throw new ApiError(400, "validation_failed", "the variant cannot be changed in bulk", {
          issues: [{ path: "patch.variant", message: "not allowed" }],
        });
      await checkCopyBinder(db, requireUser(request).id, patch.binderId);
      return copies.bulk(requireUser(request).id, ids, "edit", (c) => applyEdit(c, patch));
    },
  );
  app.post(
    "/v1/inventory/bulk/move",
    { config: signedIn, schema: { body: bulkMoveBody, response: { 200: bulkAnswer } } },
    async (request) => {
      const { ids, binderId } = request.body;
      await checkCopyBinder(db, requireUser(request).id, binderId);
      return copies.bulk(requireUser(request).id, ids, "move", (c) => ({ ...c, binder_id: binderId }));
    },
  );
  app.post(
    "/v1/inventory/bulk/trade",
    { config: signedIn, schema: { body: bulkTradeBody, response: { 200: bulkAnswer } } },
    (request) => {
      const { ids, forTrade } = request.body;
      return copies.bulk(requireUser(request).id, ids, "trade", (c) => ({
        ...c,
        trade_quantity: forTrade ? c.quantity : 0,
      }));
    },
  );
  app.post(
    "/v1/inventory/bulk/undo",
    { config: signedIn, schema: { body: bulkUndoBody, response: { 200: undoAnswer } } },
    async (request) => ({ undone: await copies.undo(requireUser(request).id, { batchId: request.body.batchId }) }),
  );
  app.post(
    "/v1/inventory/undo/:eventId",
    { schema: { params: z.object({ eventId: z.string() }), response: { 200: undoAnswer } } },
    async (request) => ({ undone: await copies.undo(requireUser(request).id, [request.params.eventId]) }),
  );
}
