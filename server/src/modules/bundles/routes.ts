import { z } from "zod";
import {
  bundleDraftInput,
  bundleDraftList,
  bundleDraftRecord,
  bundleLinesInput,
  bundleOverlaps as bundleOverlapsAnswer,
  bundlePrefill,
  bundlePrefillInput,
  bundlePreview,
  bundlesContainingQuery,
  offerPage,
  offerRecord,
} from "@quorvel/domain";
import { requireUser, requireUsername } from "../../auth/session";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { hasOpenDeal } from "../deals/repository";
import { Notifier } from "../notifications/service";
import { Place, relistOffer } from "../offers/actions";
import { BundleDrafts, bundleOverlaps, bundlesContaining, prefillBundle, previewBundle } from "./service";

const idParams = z.object({ id: z.string().max(64) });
const emptyBody = z.strictObject({}).optional();
const deletedAnswer = z.object({ id: z.string(), deleted: z.literal(true) });

/**
 * The bundle tools around listing: drafts, a preview and a prefill of the lines, the copies a
 * bundle shares with the seller's other offers, resuming a closed bundle, and the bundles a
 * single offer's copy is also part of. Listing, editing and the sold marker are the offers'.
 */
export function bundleRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  const drafts = new BundleDrafts(db);
  const notifier = new Notifier(db, ctx.bus);
  const own = { access: requireUser };
  const seller = { access: requireUsername };

  app.get("/v1/bundles/drafts", { config: own, schema: { response: { 200: bundleDraftList } } }, async (request) => ({
    items: await drafts.list(requireUser(request).id),
  }));
  app.post(
    "/v1/bundles/drafts",
    { config: own, schema: { body: bundleDraftInput, response: { 201: bundleDraftRecord } } },
    async (request, reply) => reply.status(201).send(await drafts.create(requireUser(request).id, request.body)),
  );
  app.get(
    "/v1/bundles/drafts/:id",
    { config: own, schema: { params: idParams, response: { 200: bundleDraftRecord } } },
    (request) => drafts.get(requireUser(request).id, request.params.id),
  );
  app.put(
    "/v1/bundles/drafts/:id",
    { config: own, schema: { params: idParams, body: bundleDraftInput, response: { 200: bundleDraftRecord } } },
    (request) => drafts.replace(requireUser(request).id, request.params.id, request.body),
  );
  app.delete(
    "/v1/bundles/drafts/:id",
    { config: own, schema: { params: idParams, response: { 200: deletedAnswer } } },
    async (request) => {
      await drafts.remove(requireUser(request).id, request.params.id);
      return { id: request.params.id, deleted: true as const };
    },
  );

  app.post(
    "/v1/bundles/preview",
    { config: own, schema: { body: bundleLinesInput, response: { 200: bundlePreview } } },
    (request) => previewBundle(db, requireUser(request).id, request.body.lines),
  );
  app.post(
    "/v1/bundles/prefill",
    { config: own, schema: { body: bundlePrefillInput, response: { 200: bundlePrefill } } },
    (request) => prefillBundle(db, requireUser(request).id, request.body.copyIds),
  );

  app.get(
    "/v1/bundles/:id/overlaps",
    { config: own, schema: { params: idParams, response: { 200: bundleOverlapsAnswer } } },
    async (request) => ({ items: await bundleOverlaps(db, requireUser(request).id, request.params.id) }),
  );

  app.get(
    "/v1/bundles/containing",
    { schema: { querystring: bundlesContainingQuery, response: { 200: offerPage } } },
    async (request) => ({
      items: await bundlesContaining(db, request.auth?.user.id ?? null, request.query.offerId),
      nextCursor: null,
    }),
  );

  app.post(
    "/v1/bundles/:id/resume",
    { config: seller, schema: { params: idParams, body: emptyBody, response: { 200: offerRecord } } },
    async (request) => {
      const user = requireUsername(request);
      const { id } = request.params;
      const record = await relistOffer(db, user.id, id, await hasOpenDeal(db, id), Place.Kept, "bundle");
      notifier.offerChanged({ id, user_id: user.id }, "active");
      return record;
    },
  );
}
