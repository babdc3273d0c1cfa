import { combineCandidates, dealCombineInput, dealRecord } from "@quorvel/domain";
import { z } from "zod";
import { requireUser, requireUsername } from "../../auth/session";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import type { Deals } from "../deals/service";
import { DealMerges } from "./service";

const idParams = z.object({ id: z.string().max(64) });
const emptyBody = z.strictObject({}).optional();

/** Requests to combine a later deal into an earlier one with the same seller, and their answers. */
export function dealMergeRoutes(app: App, ctx: AppContext, deals: Deals): void {
  const merges = new DealMerges(ctx.db, deals);
  const writer = { access: requireUsername };
  app.get(
    "/v1/deals/:id/combine",
    { config: { access: requireUser }, schema: { params: idParams, response: { 200: combineCandidates } } },
    (request) => merges.candidates(requireUser(request).id, request.params.id),
  );
  app.post(
    "/v1/deals/:id/combine",
    { config: writer, schema: { params: idParams, body: dealCombineInput, response: { 200: dealRecord } } },
    (request) => merges.request(requireUsername(request).id, request.params.id, request.body.intoDealId),
  );
  for (const [path, answer] of [
    ["accept", (u: string, id: string) => merges.accept(u, id)],
    ["decline", (u: string, id: string) => merges.decline(u, id)],
    ["cancel", (u: string, id: string) => merges.cancel(u, id)],
  ] as const)
    app.post(
      `/v1/deal-merges/:id/${path}`,
      { config: writer, schema: { params: idParams, body: emptyBody, response: { 200: dealRecord } } },
      (request) => answer(requireUsername(request).id, request.params.id),
    );
}
