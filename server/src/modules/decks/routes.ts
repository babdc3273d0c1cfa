import { z } from "zod";
import {
  deckAnalysis,
  deckAnalyzeInput,
  deckCardsQuery,
  deckDeleted,
  deckDetail as deckDetailAnswer,
  deckImportInput,
  deckImportPreview,
  deckInput,
  deckList,
  deckPatch,
  deckWishlistAnswer,
  deckWishlistInput,
  itemListAnswer,
} from "@quorvel/domain";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import {
  analyzeDeck,
  createDeck,
  deckDetail,
  deleteDeck,
  editDeck,
  importPreview,
  listDecks,
  printings,
  searchCards,
  wishlistMissing,
} from "./service";

const idParams = z.object({ id: z.string().max(64) });
const itemParams = z.object({ itemId: z.string().max(80) });
const signedIn = { access: requireUser };

/** Decks: the builder's reads (search, printings, import, analysis) and the user's decks. */
export function deckRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;

  app.get("/v1/decks", { config: signedIn, schema: { response: { 200: deckList } } }, async (request) => ({
    items: await listDecks(db, requireUser(request).id),
  }));
  app.post(
    "/v1/decks",
    { config: signedIn, schema: { body: deckInput, response: { 201: deckDetailAnswer } } },
    async (request, reply) => reply.status(201).send(await createDeck(db, requireUser(request).id, request.body)),
  );
  app.get(
    "/v1/decks/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: deckDetailAnswer } } },
    (request) => deckDetail(db, requireUser(request).id, request.params.id),
  );
  app.patch(
    "/v1/decks/:id",
    { config: signedIn, schema: { params: idParams, body: deckPatch, response: { 200: deckDetailAnswer } } },
    (request) => editDeck(db, requireUser(request).id, request.params.id, request.body),
  );
  app.delete(
    "/v1/decks/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: deckDeleted } } },
    async (request) => {
      await deleteDeck(db, requireUser(request).id, request.params.id);
      return { id: request.params.id, deleted: true as const };
    },
  );
  app.post(
    "/v1/decks/:id/wishlist",
    { config: signedIn, schema: { params: idParams, body: deckWishlistInput, response: { 200: deckWishlistAnswer } } },
    (request) => wishlistMissing(db, requireUser(request).id, request.params.id, request.body.wishlistId),
  );
  app.post(
    "/v1/decks/analyze",
    { config: signedIn, schema: { body: deckAnalyzeInput, response: { 200: deckAnalysis } } },
    (request) => analyzeDeck(db, requireUser(request).id, request.body.format, request.body.cards),
  );
  app.get(
    "/v1/decks/cards",
    { config: signedIn, schema: { querystring: deckCardsQuery, response: { 200: itemListAnswer } } },
    async (request) => ({ items: await searchCards(db, request.query) }),
  );
  app.post(
    "/v1/decks/import/preview",
    { config: signedIn, schema: { body: deckImportInput, response: { 200: deckImportPreview } } },
    (request) => importPreview(db, request.body.text),
  );
  app.get(
    "/v1/decks/printings/:itemId",
    { config: signedIn, schema: { params: itemParams, response: { 200: itemListAnswer } } },
    async (request) => ({ items: await printings(db, request.params.itemId) }),
  );
}
