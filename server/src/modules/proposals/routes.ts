import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser, requireUsername } from "../../auth/session";
import {
  dealRequestInput,
  dealRequestPatch,
  offerPage,
  proposalAcceptInput,
  proposalAccepted,
  proposalList,
  proposalRecord,
} from "@quorvel/domain";
import { Notifier } from "../notifications/service";
import { Proposals } from "./service";

const idParams = z.object({ id: z.string() });
const emptyBody = z.strictObject({}).optional();
const boxQuery = z.object({ box: z.enum(["incoming", "outgoing"]).default("incoming") });

/**
 * Deal requests (a buyer asks a seller for one or more offers) and the answers to them. Both
 * are proposals: the recipient accepts, counters or declines, the sender edits or withdraws.
 * Accepting creates the deal.
 */
export function proposalRoutes(app: App, ctx: AppContext): void {
  const proposals = new Proposals(ctx.db, new Notifier(ctx.db, ctx.bus));
  const writer = { access: requireUsername };

  app.post(
    "/v1/offers/:id/deals",
    { config: writer, schema: { params: idParams, body: dealRequestInput, response: { 201: proposalRecord } } },
    async (request, reply) => {
      const user = requireUsername(request);
      return reply.status(201).send(await proposals.request(user.id, request.params.id, request.body));
    },
  );
  app.get(
    "/v1/offers/:id/requests",
    { config: { access: requireUser }, schema: { params: idParams, response: { 200: proposalList } } },
    async (request) => ({ items: await proposals.listForOffer(requireUser(request).id, request.params.id) }),
  );
  app.get(
    "/v1/me/proposals",
    { config: { access: requireUser }, schema: { querystring: boxQuery, response: { 200: proposalList } } },
    async (request) => ({ items: await proposals.listMine(requireUser(request).id, request.query.box) }),
  );

  app.patch(
    "/v1/requests/:id",
    { config: writer, schema: { params: idParams, body: dealRequestPatch, response: { 200: proposalRecord } } },
    (request) => proposals.edit(requireUsername(request).id, request.params.id, request.body),
  );
  for (const path of ["/v1/requests/:id/counter", "/v1/proposals/:id/counter"]) {
    app.post(
      path,
      { config: writer, schema: { params: idParams, body: dealRequestPatch, response: { 201: proposalRecord } } },
      async (request, reply) =>
        reply.status(201).send(await proposals.counter(requireUsername(request).id, request.params.id, request.body)),
    );
  }
  app.post(
    "/v1/proposals/:id/accept",
    { config: writer, schema: { params: idParams, body: proposalAcceptInput, response: { 200: proposalAccepted } } },
    (request) => proposals.accept(requireUsername(request).id, request.params.id, request.body?.updatedAt),
  );

  // Trades proposed inside a conversation, shown in its thread and answered like any request.
  app.post(
    "/v1/conversations/:id/offers",
    { config: writer, schema: { params: idParams, body: dealRequestInput, response: { 201: proposalRecord } } },
    async (request, reply) =>
      reply.status(201).send(await proposals.propose(requireUsername(request).id, request.params.id, request.body)),
  );
  app.get(
    "/v1/conversations/:id/request-candidates",
    { config: { access: requireUser }, schema: { params: idParams, response: { 200: offerPage } } },
    async (request) => ({
      items: await proposals.candidates(requireUser(request).id, request.params.id),
      nextCursor: null,
    }),
  );
  app.get(
    "/v1/conversations/:id/request",
    { config: { access: requireUser }, schema: { params: idParams, response: { 200: proposalList } } },
    async (request) => ({ items: await proposals.inConversation(requireUser(request).id, request.params.id) }),
  );
  app.post(
    "/v1/proposals/:id/decline",
    { config: writer, schema: { params: idParams, body: emptyBody, response: { 200: proposalRecord } } },
    (request) => proposals.decline(requireUsername(request).id, request.params.id),
  );
  app.post(
    "/v1/proposals/:id/withdraw",
    { config: writer, schema: { params: idParams, body: emptyBody, response: { 200: proposalRecord } } },
    (request) => proposals.withdraw(requireUsername(request).id, request.params.id),
  );
}
