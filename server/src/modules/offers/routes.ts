import { z } from "zod";
import type { FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser, requireUsername } from "../../auth/session";
import {
  boardQuery,
  closeOfferInput,
  myOffersQuery,
  offerDeleted,
  offerInput,
  offerPage,
  offerPatch,
  offerRecord,
  singleOfferInput,
  type OfferKind,
} from "@quorvel/domain";
import {
  boardPage,
  closeOffer,
  createOffer,
  deleteOffer,
  editOffer,
  offerRecord as recordOf,
  sellerOffers,
  visibleOffer,
} from "./service";

const idParams = z.object({ id: z.string() });
/**
 * An edit changes only the fields it names. Parsing fills in defaults (a sale format), so the
 * names the request sent are kept beside the parsed fields.
 */
const offerEdit = z.unknown().transform((raw, ctx) => {
  const result = offerPatch.safeParse(raw);
  if (!result.success) {
    for (const issue of result.error.issues) ctx.addIssue({ ...issue });
    return z.NEVER;
  }
  const sent = typeof raw === "object" && raw !== null ? Object.keys(raw) : [];
  return { patch: result.data, named: new Set(sent) };
});

/**
 * The board's offers and bundles. A single offer sells copies of one lot at `amount` each; a
 * bundle sells all its lines together for `amount`. Reading is open to everyone, writing
 * needs a user with a public name, and only the seller may change an offer.
 */
export function offerRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  const viewer = (request: FastifyRequest) => request.auth?.user.id ?? null;

  app.get("/v1/offers", { schema: { querystring: boardQuery, response: { 200: offerPage } } }, (request) =>
    boardPage(db, viewer(request), request.query),
  );

  // Reading one's own list needs no public name: without one it is simply empty.
  app.get(
    "/v1/me/offers",
    { config: { access: requireUser }, schema: { querystring: myOffersQuery, response: { 200: offerPage } } },
    (request) => sellerOffers(db, requireUser(request).id, request.query),
  );

  const create = (kind: OfferKind, path: string) =>
    app.post(
      path,
      {
        config: { access: requireUsername },
        schema: { body: kind === "single" ? singleOfferInput : offerInput, response: { 201: offerRecord } },
      },
      async (request, reply) => {
        const user = requireUsername(request);
        const record = await createOffer(db, user.id, kind, request.body);
        return reply.status(201).send(record);
      },
    );
  create("single", "/v1/offers");
  create("bundle", "/v1/bundles");

  const edit = (kind: OfferKind | undefined, path: string) =>
    app.patch(
      path,
      {
        config: { access: requireUsername },
        schema: { params: idParams, body: offerEdit, response: { 200: offerRecord } },
      },
      async (request) => {
        const user = requireUsername(request);
        const { patch, named } = request.body;
        return editOffer(db, user.id, request.params.id, kind, patch, named);
      },
    );
  edit(undefined, "/v1/offers/:id");
  edit("bundle", "/v1/bundles/:id");

  app.get("/v1/offers/:id", { schema: { params: idParams, response: { 200: offerRecord } } }, async (request) =>
    recordOf(db, await visibleOffer(db, request.params.id, viewer(request))),
  );

  app.delete("/v1/offers/:id", { schema: { params: idParams, response: { 200: offerDeleted } } }, async (request) => {
    const user = requireUsername(request);
    await deleteOffer(db, user.id, request.params.id);
    return { id: request.params.id, deleted: true as const };
  });

  app.post(
    "/v1/offers/:id/close",
    {
      config: { access: requireUsername },
      schema: { params: idParams, body: closeOfferInput, response: { 200: offerRecord } },
    },
    async (request) => closeOffer(db, requireUsername(request).id, request.params.id, request.body.reason),
  );
}
