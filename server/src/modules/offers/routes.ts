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
  type OfferRecord,
} from "@quorvel/domain";
import { facebookPostAnswer, OFFER_POST_LANGUAGES } from "@quorvel/domain";
import { Notifier } from "../notifications/service";
import { hasOpenDeal } from "../deals/repository";
import { matchNotifications } from "../matches/service";
import { bumpOffer, facebookPost, markSold, relistOffer } from "./actions";
import { offerPhotoRoutes } from "./photo-routes";
import { saleEngine } from "../sales/engine";
import { checkRelistEnd, restartSale } from "../sales/lifecycle";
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
const emptyBody = z.strictObject({}).optional();
const relistBody = z.strictObject({ endsAt: z.iso.datetime({ offset: true }).optional() }).optional();
const postQuery = z.object({ language: z.enum(OFFER_POST_LANGUAGES).default("en") });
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
  const notifier = new Notifier(db, ctx.bus);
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
        // Wanters hear of a new offer once it is listed; a failure there must not fail the listing.
        const itemIds = [...new Set(record.lines.map((l) => l.item.id))];
        void matchNotifications(db, { id: record.id, user_id: user.id, title: record.title }, itemIds)
          .then((events) => notifier.notify(...events))
          .catch((err) => request.log.error({ err }, "match notifications failed"));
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
        const record = await editOffer(db, user.id, request.params.id, kind, patch, named);
        notifier.offerChanged({ id: record.id, user_id: user.id }, "edited");
        return record;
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
    notifier.offerChanged({ id: request.params.id, user_id: user.id }, "deleted");
    return { id: request.params.id, deleted: true as const };
  });

  app.post(
    "/v1/offers/:id/close",
    {
      config: { access: requireUsername },
      schema: { params: idParams, body: closeOfferInput, response: { 200: offerRecord } },
    },
    async (request) => {
      const user = requireUsername(request);
      const offer = await visibleOffer(db, request.params.id, user.id);
      // A running sale closes with its claims: the buyers in it hear why.
      if (offer.sale_format !== "fixed" && offer.user_id === user.id) {
        await saleEngine(ctx).closeEarly(user, offer.id, request.body.reason);
        notifier.offerChanged({ id: offer.id, user_id: user.id }, "closed");
        return recordOf(db, await visibleOffer(db, offer.id, user.id));
      }
      const record = await closeOffer(db, user.id, request.params.id, request.body.reason);
      notifier.offerChanged({ id: record.id, user_id: user.id }, "closed");
      return record;
    },
  );

  /** A seller's action on one offer, told to everyone looking at it once it is done. */
  const sellerAction = (
    path: string,
    state: string,
    body: z.ZodType,
    run: (userId: string, id: string, body: unknown) => Promise<OfferRecord>,
  ) =>
    app.post(
      path,
      { config: { access: requireUsername }, schema: { params: idParams, body, response: { 200: offerRecord } } },
      async (request) => {
        const user = requireUsername(request);
        const record = await run(user.id, request.params.id, request.body);
        notifier.offerChanged({ id: record.id, user_id: user.id }, state);
        return record;
      },
    );
  sellerAction("/v1/offers/:id/bump", "bumped", emptyBody, (userId, id) => bumpOffer(db, userId, id));
  sellerAction("/v1/offers/:id/relist", "active", relistBody, async (userId, id, body) => {
    const endsAt = (body as z.infer<typeof relistBody>)?.endsAt;
    checkRelistEnd(await visibleOffer(db, id, userId), endsAt);
    await relistOffer(db, userId, id, await hasOpenDeal(db, id));
    // A sale starts its next round with the relisted offer.
    await restartSale(db, await visibleOffer(db, id, userId), endsAt);
    return recordOf(db, await visibleOffer(db, id, userId));
  });
  sellerAction("/v1/offers/:id/sold", "sold", emptyBody, (userId, id) => markSold(db, userId, id));
  sellerAction("/v1/bundles/:id/sold", "sold", emptyBody, (userId, id) => markSold(db, userId, id, "bundle"));

  offerPhotoRoutes(app, ctx, notifier);

  app.get(
    "/v1/offers/:id/fb-post",
    { schema: { params: idParams, querystring: postQuery, response: { 200: facebookPostAnswer } } },
    async (request) => {
      const offer = await recordOf(db, await visibleOffer(db, request.params.id, viewer(request)));
      const url = `${ctx.config.publicWebUrl}/board/offers/${encodeURIComponent(offer.id)}`;
      const { language } = request.query;
      return { offerId: offer.id, language, text: facebookPost(offer, language, url) };
    },
  );
}
