import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser, requireUsername } from "../../auth/session";
import { basketLineInput, basketLinePatch, basketList, basketPatch, basketSend, proposalRecord } from "@quorvel/domain";
import { Notifier } from "../notifications/service";
import { Proposals } from "../proposals/service";
import { Baskets } from "./service";

const sellerParams = z.object({ sellerId: z.string() });
const lineParams = z.object({ sellerId: z.string(), offerId: z.string() });
const emptyBody = z.strictObject({}).optional();

/** A buyer's baskets per seller: lines, renewal and sending them as one deal request. */
export function basketRoutes(app: App, ctx: AppContext): void {
  const baskets = new Baskets(ctx.db, new Proposals(ctx.db, new Notifier(ctx.db, ctx.bus)));
  const writer = { access: requireUsername };
  const answer = { 200: basketList };

  app.get("/v1/baskets", { config: { access: requireUser }, schema: { response: answer } }, async (request) => ({
    items: await baskets.list(requireUser(request).id),
  }));
  app.post(
    "/v1/baskets/lines",
    { config: writer, schema: { body: basketLineInput, response: answer } },
    async (request) => ({
      items: await baskets.add(requireUsername(request).id, request.body.offerId, request.body.quantity),
    }),
  );
  app.patch(
    "/v1/baskets/:sellerId/lines/:offerId",
    { config: writer, schema: { params: lineParams, body: basketLinePatch, response: answer } },
    async (request) => {
      const { sellerId, offerId } = request.params;
      return { items: await baskets.setLine(requireUsername(request).id, sellerId, offerId, request.body.quantity) };
    },
  );
  app.delete(
    "/v1/baskets/:sellerId/lines/:offerId",
    { config: writer, schema: { params: lineParams, response: answer } },
    async (request) => {
      const { sellerId, offerId } = request.params;
      return { items: await baskets.removeLine(requireUsername(request).id, sellerId, offerId) };
    },
  );
  app.patch(
    "/v1/baskets/:sellerId",
    { config: writer, schema: { params: sellerParams, body: basketPatch, response: answer } },
    async (request) => ({
      items: await baskets.update(requireUsername(request).id, request.params.sellerId, request.body),
    }),
  );
  app.delete(
    "/v1/baskets/:sellerId",
    { config: writer, schema: { params: sellerParams, response: answer } },
    async (request) => ({ items: await baskets.remove(requireUsername(request).id, request.params.sellerId) }),
  );
  app.post(
    "/v1/baskets/:sellerId/renew",
    { config: writer, schema: { params: sellerParams, body: emptyBody, response: answer } },
    async (request) => ({ items: await baskets.renew(requireUsername(request).id, request.params.sellerId) }),
  );
  app.post(
    "/v1/baskets/:sellerId/send",
    { config: writer, schema: { params: sellerParams, body: basketSend, response: { 201: proposalRecord } } },
    async (request, reply) =>
      reply.status(201).send(await baskets.send(requireUsername(request).id, request.params.sellerId, request.body)),
  );
}
