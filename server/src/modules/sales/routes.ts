import { z } from "zod";
import type { FastifyReply, FastifyRequest } from "fastify";
import {
  bidInput,
  claimActionAnswer,
  claimAnswer,
  claimInput,
  claimPromptAnswer,
  claimPromptInput,
  noPaymentInput,
  saleAnswer,
  saleHistoryPage,
  saleHistoryQuery,
  sellerSaleAnswer,
  suggestedEndAnswer,
  suggestedEndQuery,
} from "@quorvel/domain";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUsername } from "../../auth/session";
import { ApiError } from "../../http/errors";
import { idempotent } from "../inventory/idempotency";
import { people, visibleOffer } from "../offers/service";
import { type SaleEngine, saleEngine } from "./engine";
import { roundClaims, saleHistory } from "./repository";
import { suggestedEnd } from "./rules";
import { claimView } from "./view";
import type { ClaimAnswer } from "./types";

const idParams = z.object({ id: z.string() });
const emptyBody = z.strictObject({}).optional();

/**
 * The sale of a board offer: reading it, claiming, bidding, the buyer's steps on a claim and
 * the seller's steps on the sale. Claims and bids are idempotent by their `idempotency-key`.
 */
export function saleRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  const sales = saleEngine(ctx);
  const writer = { access: requireUsername };

  app.get("/v1/offers/:id/sale", { schema: { params: idParams, response: { 200: saleAnswer } } }, async (request) => ({
    sale: await sales.view(request.params.id, request.auth?.user ?? null),
  }));

  app.get(
    "/v1/offers/:id/sale/seller",
    { config: writer, schema: { params: idParams, response: { 200: sellerSaleAnswer } } },
    async (request) => {
      const user = requireUsername(request);
      const offer = await visibleOffer(db, request.params.id, user.id);
      if (offer.user_id !== user.id) throw new ApiError(403, "forbidden", "only the seller sees every claim");
      const sale = await sales.view(offer.id, user);
      const loaded = await sales.load(db, offer.id, user.id);
      const claims = loaded ? await roundClaims(db, offer.id, loaded.sale.round) : [];
      const who = await people(db, [...new Set(claims.map((c) => c.user_id))]);
      return {
        sale,
        claims: claims.map((c) => ({
          ...claimView(c),
          user: who.get(c.user_id) ?? { id: c.user_id, username: null, displayName: "" },
        })),
      };
    },
  );

  /** A claim or bid: one at a time per offer, once per idempotency key. */
  const sendClaim = async (
    request: FastifyRequest,
    reply: FastifyReply,
    scope: string,
    run: (
      sales: SaleEngine,
      trx: Parameters<Parameters<typeof idempotent>[5]>[0],
      step: ReturnType<SaleEngine["newStep"]>,
    ) => Promise<ClaimAnswer>,
  ) => {
    const user = requireUsername(request);
    const offerId = (request.params as { id: string }).id;
    const step = sales.newStep();
    const answer = await sales.serialized(offerId, () => {
      step.now = Date.now();
      return idempotent(db, request, reply, user.id, `${scope}:${offerId}`, async (trx) => {
        const body = await run(sales, trx, step);
        await sales.store(trx, step);
        return { status: 200, body };
      });
    });
    await sales.announce(step);
    return answer;
  };

  app.post(
    "/v1/offers/:id/claim",
    { config: writer, schema: { params: idParams, body: claimInput, response: { 200: claimAnswer } } },
    (request, reply) =>
      sendClaim(request, reply, "sale-claim", (s, trx, step) =>
        s.claim(trx, step, requireUsername(request), request.params.id, request.body),
      ),
  );
  app.post(
    "/v1/offers/:id/bid",
    { config: writer, schema: { params: idParams, body: bidInput, response: { 200: claimAnswer } } },
    (request, reply) =>
      sendClaim(request, reply, "sale-bid", (s, trx, step) =>
        s.bid(trx, step, requireUsername(request), request.params.id, request.body),
      ),
  );

  const claimStep = (path: string, run: (sales: SaleEngine, request: FastifyRequest, id: string) => Promise<unknown>) =>
    app.post(
      path,
      { config: writer, schema: { params: idParams, body: emptyBody, response: { 200: claimActionAnswer } } },
      (request) => run(sales, request, request.params.id) as never,
    );
  claimStep("/v1/claims/:id/withdraw", (s, r, id) => s.withdraw(requireUsername(r), id));
  claimStep("/v1/claims/:id/take-turn", (s, r, id) => s.takeTurn(requireUsername(r), id));
  claimStep("/v1/claims/:id/pass", (s, r, id) => s.pass(requireUsername(r), id));

  app.post(
    "/v1/offers/:id/no-payment",
    { config: writer, schema: { params: idParams, body: noPaymentInput.optional(), response: { 200: saleAnswer } } },
    (request) => sales.noPayment(requireUsername(request), request.params.id, request.body?.claimId),
  );

  app.put(
    "/v1/offers/:id/claim-prompt",
    { config: writer, schema: { params: idParams, body: claimPromptInput, response: { 200: claimPromptAnswer } } },
    (request) => sales.setClaimPrompt(requireUsername(request), request.params.id, request.body.value),
  );

  app.get(
    "/v1/offers/:id/history",
    { schema: { params: idParams, querystring: saleHistoryQuery, response: { 200: saleHistoryPage } } },
    async (request) => {
      const viewerId = request.auth?.user.id ?? null;
      const offer = await visibleOffer(db, request.params.id, viewerId);
      const rows = await saleHistory(db, offer.id, request.query.order, request.query.limit);
      const who = await people(db, [...new Set(rows.map((r) => r.user_id).filter((id): id is string => !!id))]);
      return {
        items: rows.map((r) => ({
          id: r.id,
          type: r.type as never,
          user: r.user_id ? (who.get(r.user_id) ?? { id: r.user_id, username: null, displayName: "" }) : null,
          mine: r.user_id !== null && r.user_id === viewerId,
          kind: r.kind as never,
          amountMinor: r.amount_minor,
          quantity: r.quantity,
          at: r.created_at,
        })),
      };
    },
  );

  app.get(
    "/v1/sale-formats/suggested-end",
    { schema: { querystring: suggestedEndQuery, response: { 200: suggestedEndAnswer } } },
    async (request) => {
      const from = request.query.from ? Date.parse(request.query.from) : Date.now();
      return { endsAt: suggestedEnd(Math.max(from, Date.now())).toISOString() };
    },
  );
}
