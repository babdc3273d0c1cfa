import { z } from "zod";
import type { AppContext } from "../../context";
import { type App, typedOnly } from "../../http/schema";
import { requireUser } from "../../auth/session";
import {
  addSlotBody,
  binderLayout,
  binderList,
  binderPages,
  binderRecord,
  createBinderBody,
  fillAnswer,
  fillBody,
  moveAnswer,
  moveSlotsBody,
  pagesQuery,
  patchBinderBody,
  patchSlotBody,
  replanAnswer,
  replanBody,
  slotAnswer,
  slotCopies,
  slotCopyBody,
  sortInAnswer,
  sortInBody,
  tradeBinder as tradeBinderAnswer,
} from "@quorvel/domain";
import { BinderService } from "./service";
import { tradeBinder } from "./public";

const idParams = z.object({ id: z.string().max(64) });
const slotParams = z.object({ id: z.string().max(64), slotId: z.string().max(64) });
const userParams = z.object({ username: z.string().min(1).max(24) });
const deleted = z.object({ deleted: z.boolean() });
const signedIn = { access: requireUser };
// Pages and the list carry a catalogue item per pocket; checking each on every read would
// cost more than reading them. The contract tests check them all the same.
const pagesAnswer = typedOnly(binderPages);
const listAnswer = typedOnly(binderList);

export function binderRoutes(app: App, ctx: AppContext): void {
  const binders = new BinderService(ctx.db);
  const owner = (request: Parameters<typeof requireUser>[0]) => requireUser(request).id;

  app.get("/v1/binders", { config: signedIn, schema: { response: { 200: listAnswer } } }, (request) =>
    binders.list(owner(request)),
  );

  app.post(
    "/v1/binders",
    { config: signedIn, schema: { body: createBinderBody, response: { 201: binderRecord } } },
    async (request, reply) => reply.status(201).send(await binders.create(owner(request), request.body)),
  );

  app.patch(
    "/v1/binders/:id",
    { config: signedIn, schema: { params: idParams, body: patchBinderBody, response: { 200: binderRecord } } },
    (request) => binders.patch(owner(request), request.params.id, request.body),
  );

  app.put(
    "/v1/binders/:id/layout",
    { config: signedIn, schema: { params: idParams, body: binderLayout, response: { 200: binderRecord } } },
    (request) => binders.setLayout(owner(request), request.params.id, request.body),
  );

  app.delete(
    "/v1/binders/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: deleted } } },
    (request) => binders.remove(owner(request), request.params.id),
  );

  app.get(
    "/v1/binders/:id/pages",
    { config: signedIn, schema: { params: idParams, querystring: pagesQuery, response: { 200: pagesAnswer } } },
    (request) => binders.pages(owner(request), request.params.id, request.query),
  );

  app.post(
    "/v1/binders/:id/slots/fill",
    { config: signedIn, schema: { params: idParams, body: fillBody, response: { 200: fillAnswer } } },
    (request) => binders.fill(owner(request), request.params.id, request.body),
  );

  app.post(
    "/v1/binders/:id/slots/move",
    { config: signedIn, schema: { params: idParams, body: moveSlotsBody, response: { 200: moveAnswer } } },
    (request) => binders.move(owner(request), request.params.id, request.body),
  );

  app.post(
    "/v1/binders/:id/slots",
    { config: signedIn, schema: { params: idParams, body: addSlotBody, response: { 201: slotAnswer } } },
    async (request, reply) =>
      reply.status(201).send(await binders.addSlot(owner(request), request.params.id, request.body)),
  );

  app.patch(
    "/v1/binders/:id/slots/:slotId",
    { config: signedIn, schema: { params: slotParams, body: patchSlotBody, response: { 200: slotAnswer } } },
    (request) => binders.patchSlot(owner(request), request.params.id, request.params.slotId, request.body),
  );

  app.delete(
    "/v1/binders/:id/slots/:slotId",
    { config: signedIn, schema: { params: slotParams, response: { 200: deleted } } },
    (request) => binders.deleteSlot(owner(request), request.params.id, request.params.slotId),
  );

  app.get(
    "/v1/binders/:id/slots/:slotId/copies",
    { config: signedIn, schema: { params: slotParams, response: { 200: slotCopies } } },
    (request) => binders.slotCopies(owner(request), request.params.id, request.params.slotId),
  );

  app.put(
    "/v1/binders/:id/slots/:slotId/copy",
    { config: signedIn, schema: { params: slotParams, body: slotCopyBody, response: { 200: slotAnswer } } },
    (request) => binders.setSlotCopy(owner(request), request.params.id, request.params.slotId, request.body.copyId),
  );

  app.post(
    "/v1/binders/:id/replan",
    { config: signedIn, schema: { params: idParams, body: replanBody, response: { 200: replanAnswer } } },
    (request) => binders.replan(owner(request), request.params.id, request.body.dryRun),
  );

  app.post(
    "/v1/binders/:id/sort-in",
    { config: signedIn, schema: { params: idParams, body: sortInBody, response: { 200: sortInAnswer } } },
    (request) => binders.sortIn(owner(request), request.params.id, request.body.dryRun, request.body.bulkOnly),
  );

  app.get(
    "/v1/users/:username/trade-binder",
    { schema: { params: userParams, response: { 200: tradeBinderAnswer } } },
    (request) => tradeBinder(ctx.db, request.params.username, request.auth?.user.id ?? null),
  );
}
