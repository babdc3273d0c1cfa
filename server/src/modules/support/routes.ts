import { z } from "zod";
import type { FastifyRequest } from "fastify";
import type { AppContext } from "../../context";
import type { UserTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { nowIso } from "../../http/util";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { latestRates } from "../meta/service";
import { preferencesFromHeaders } from "../me/service";
import {
  adminCostList,
  currency as currencySchema,
  supportCost,
  supportCostBody,
  supportCostPatch,
  supportCosts,
  supportPrompt,
  supportPromptBody,
  supportSummary as supportSummaryAnswer,
} from "@quorvel/domain";
import {
  activeCosts,
  addCost,
  allCosts,
  changeCost,
  costView,
  endCost,
  monthlyTotal,
  promptState,
  recordPromptAnswer,
  supportSummary,
} from "./service";

// Money decisions are for admins and owners; moderators look after content, not the books.
const COST_EDITORS = new Set(["admin", "owner"]);

function requireCostEditor(request: FastifyRequest): UserTable {
  const user = requireUser(request);
  if (!COST_EDITORS.has(user.role)) throw new ApiError(403, "forbidden", "staff only");
  return user;
}

// A currency that is not one word falls back to the one the client prefers.
const costsQuery = z.object({ currency: z.string().optional().catch(undefined) });
const idParams = z.object({ id: z.string() });

export function supportRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;

  // Public: the costs page is readable without an account.
  app.get(
    "/v1/support/costs",
    { schema: { querystring: costsQuery, response: { 200: supportCosts } } },
    async (request) => {
      const asked = request.query.currency ?? preferencesFromHeaders(request.headers).currency;
      const wanted = asked && currencySchema.safeParse(asked).success ? asked : "USD";
      const rows = await activeCosts(db, nowIso());
      const { perUsd } = await latestRates(db);
      return {
        items: rows.map(costView),
        total: monthlyTotal(rows, wanted, perUsd),
        period: "month" as const,
        currency: wanted,
      };
    },
  );

  app.get("/v1/support/me", { schema: { response: { 200: supportSummaryAnswer } } }, async (request) =>
    supportSummary(db, requireUser(request).id),
  );

  app.get("/v1/support/prompt", { schema: { response: { 200: supportPrompt } } }, async (request) =>
    promptState(db, requireUser(request).id),
  );
  app.post(
    "/v1/support/prompt",
    { config: { access: requireUser }, schema: { body: supportPromptBody, response: { 200: supportPrompt } } },
    async (request) => {
      const user = requireUser(request);
      await recordPromptAnswer(db, user.id, request.body.action);
      return promptState(db, user.id);
    },
  );

  app.get("/v1/admin/support/costs", { schema: { response: { 200: adminCostList } } }, async (request) => {
    requireCostEditor(request);
    return { items: await allCosts(db) };
  });

  app.post(
    "/v1/admin/support/costs",
    { config: { access: requireCostEditor }, schema: { body: supportCostBody, response: { 201: supportCost } } },
    async (request, reply) => {
      const cost = await addCost(db, requireCostEditor(request).id, request.body);
      reply.status(201);
      return cost;
    },
  );

  app.patch(
    "/v1/admin/support/costs/:id",
    {
      config: { access: requireCostEditor },
      schema: { params: idParams, body: supportCostPatch, response: { 200: supportCost } },
    },
    async (request) => changeCost(db, requireCostEditor(request).id, request.params.id, request.body),
  );

  app.post(
    "/v1/admin/support/costs/:id/end",
    { schema: { params: idParams, response: { 200: supportCost } } },
    async (request) => endCost(db, requireCostEditor(request).id, request.params.id),
  );
}
