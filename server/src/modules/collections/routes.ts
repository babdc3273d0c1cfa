import { z } from "zod";
import {
  collectionAnswer,
  collectionCoverage,
  collectionIncludeBody,
  collectionInput,
  collectionList,
  collectionMergeBody,
  collectionMissing,
  collectionPatch,
  collectionPicks,
  collectionPicksBody,
  collectionPreview,
  collectionPreviewBody,
  collectionRecord as collectionRecordAnswer,
  mergeAnswer,
  releaseHint as releaseHintAnswer,
  releaseHintQuery,
  splitAnswer,
  splitBody,
  splitPreviewAnswer,
  splitPreviewBody,
} from "@quorvel/domain";
import type { AppContext } from "../../context";
import { type App, typedOnly } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { mergeCollections } from "./merge";
import {
  coverage,
  createCollection,
  deleteCollection,
  getCollection,
  includeCard,
  listCollections,
  missing,
  patchCollection,
  pickCopies,
  picks,
  previewRules,
  releaseHint,
  removeIncluded,
  removeRule,
} from "./service";
import { splitCollection, splitPreview } from "./split";

const idParams = z.object({ id: z.string().max(64) });
const includeParams = z.object({ id: z.string().max(64), itemId: z.string().max(200) });
const ruleParams = z.object({ id: z.string().max(64), index: z.coerce.number().int().min(0).max(100) });
const signedIn = { access: requireUser };
// These answers carry a catalogue item per card; checking each on every read would cost more
// than reading them. The contract tests check them all the same.
const coverageAnswer = typedOnly(collectionCoverage);
const listAnswer = typedOnly(collectionList);

/** Collections: rules, hand-picked cards, coverage, copy choices, merge and split into binders. */
export function collectionRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  const owner = (request: Parameters<typeof requireUser>[0]) => requireUser(request).id;

  app.get("/v1/collections", { config: signedIn, schema: { response: { 200: listAnswer } } }, (request) =>
    listCollections(db, owner(request)),
  );
  app.post(
    "/v1/collections",
    { config: signedIn, schema: { body: collectionInput, response: { 201: collectionRecordAnswer } } },
    async (request, reply) => reply.status(201).send(await createCollection(db, owner(request), request.body)),
  );
  app.post(
    "/v1/collections/preview",
    { config: signedIn, schema: { body: collectionPreviewBody, response: { 200: collectionPreview } } },
    (request) => previewRules(db, owner(request), request.body),
  );
  app.get(
    "/v1/collections/release-hint",
    { config: signedIn, schema: { querystring: releaseHintQuery, response: { 200: releaseHintAnswer } } },
    (request) => {
      const { setIds } = request.query;
      return releaseHint(db, Array.isArray(setIds) ? setIds : [setIds]);
    },
  );
  app.get(
    "/v1/collections/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: collectionRecordAnswer } } },
    (request) => getCollection(db, owner(request), request.params.id),
  );
  app.patch(
    "/v1/collections/:id",
    {
      config: signedIn,
      schema: { params: idParams, body: collectionPatch, response: { 200: collectionRecordAnswer } },
    },
    (request) => patchCollection(db, owner(request), request.params.id, request.body),
  );
  app.delete(
    "/v1/collections/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: z.object({ deleted: z.boolean() }) } } },
    (request) => deleteCollection(db, owner(request), request.params.id),
  );
  app.get(
    "/v1/collections/:id/coverage",
    { config: signedIn, schema: { params: idParams, response: { 200: coverageAnswer } } },
    (request) => coverage(db, owner(request), request.params.id),
  );
  app.get(
    "/v1/collections/:id/missing",
    { config: signedIn, schema: { params: idParams, response: { 200: collectionMissing } } },
    (request) => missing(db, owner(request), request.params.id),
  );
  app.get(
    "/v1/collections/:id/picks",
    { config: signedIn, schema: { params: idParams, response: { 200: collectionPicks } } },
    (request) => picks(db, owner(request), request.params.id),
  );
  app.post(
    "/v1/collections/:id/picks",
    { config: signedIn, schema: { params: idParams, body: collectionPicksBody, response: { 200: collectionPicks } } },
    (request) => pickCopies(db, owner(request), request.params.id, request.body.copyIds),
  );
  app.post(
    "/v1/collections/:id/include",
    {
      config: signedIn,
      schema: { params: idParams, body: collectionIncludeBody, response: { 200: collectionAnswer } },
    },
    (request) => includeCard(db, owner(request), request.params.id, request.body.itemId),
  );
  app.delete(
    "/v1/collections/:id/include/:itemId",
    { config: signedIn, schema: { params: includeParams, response: { 200: collectionAnswer } } },
    (request) => removeIncluded(db, owner(request), request.params.id, request.params.itemId),
  );
  app.delete(
    "/v1/collections/:id/rules/:index",
    { config: signedIn, schema: { params: ruleParams, response: { 200: collectionAnswer } } },
    (request) => removeRule(db, owner(request), request.params.id, request.params.index),
  );
  app.post(
    "/v1/collections/:id/merge",
    { config: signedIn, schema: { params: idParams, body: collectionMergeBody, response: { 200: mergeAnswer } } },
    (request) => mergeCollections(db, owner(request), request.params.id, request.body),
  );
  app.post(
    "/v1/collections/:id/split/preview",
    { config: signedIn, schema: { params: idParams, body: splitPreviewBody, response: { 200: splitPreviewAnswer } } },
    (request) => splitPreview(db, owner(request), request.params.id, request.body.binders),
  );
  app.post(
    "/v1/collections/:id/split",
    { config: signedIn, schema: { params: idParams, body: splitBody, response: { 201: splitAnswer } } },
    async (request, reply) =>
      reply.status(201).send(await splitCollection(db, owner(request), request.params.id, request.body)),
  );
}
