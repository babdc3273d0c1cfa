import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import {
  importCommitBody,
  importCreateBody,
  importDetail,
  importMappingPreview,
  importPreviewBody,
  importRecord,
  importRow,
  importRowParams,
  importRowPatch,
  importRowsQuery,
  importUndoable,
} from "@quorvel/domain";
import { z } from "zod";
import { ImportService } from "./service";

const signedIn = { access: requireUser };
const idParams = z.object({ id: z.string().max(64) });
// A file of the largest allowed size in characters, each up to four bytes of UTF-8 and escaped in JSON.
const FILE_BODY_LIMIT_BYTES = 12 * 1024 * 1024;

export function importRoutes(app: App, { db }: AppContext): void {
  const imports = new ImportService(db);

  app.post(
    "/v1/imports/preview/mapping",
    {
      config: signedIn,
      bodyLimit: FILE_BODY_LIMIT_BYTES,
      schema: { body: importPreviewBody, response: { 200: importMappingPreview } },
    },
    (request) => {
      requireUser(request);
      return imports.previewMapping(request.body);
    },
  );

  app.post(
    "/v1/imports",
    {
      config: signedIn,
      bodyLimit: FILE_BODY_LIMIT_BYTES,
      schema: { body: importCreateBody, response: { 201: importDetail } },
    },
    async (request, reply) => {
      const answer = await imports.create(requireUser(request).id, request.body);
      reply.status(201);
      return answer;
    },
  );

  app.get("/v1/imports/undoable", { config: signedIn, schema: { response: { 200: importUndoable } } }, (request) =>
    imports.undoable(requireUser(request).id),
  );

  app.get(
    "/v1/imports/:id",
    { config: signedIn, schema: { params: idParams, querystring: importRowsQuery, response: { 200: importDetail } } },
    (request) => imports.detail(requireUser(request).id, request.params.id, request.query),
  );

  app.patch(
    "/v1/imports/:id/rows/:index",
    { config: signedIn, schema: { params: importRowParams, body: importRowPatch, response: { 200: importRow } } },
    (request) => imports.patchRow(requireUser(request).id, request.params.id, request.params.index, request.body),
  );

  app.post(
    "/v1/imports/:id/commit",
    { config: signedIn, schema: { params: idParams, body: importCommitBody, response: { 200: importDetail } } },
    (request) => imports.commit(requireUser(request).id, request.params.id, request.body.skipUnmatched),
  );

  app.post(
    "/v1/imports/:id/undo",
    { config: signedIn, schema: { params: idParams, response: { 200: importRecord } } },
    (request) => imports.undo(requireUser(request).id, request.params.id),
  );
}
