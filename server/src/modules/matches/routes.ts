import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { offerMatchList, tradeMatchList } from "@quorvel/domain";
import { dismissMatch, offerMatches, tradeMatches } from "./service";

const idParams = z.object({ id: z.string() });
const emptyBody = z.strictObject({}).optional();

/** Board offers for what the user wants, and users who want what the user has for trade. */
export function matchRoutes(app: App, ctx: AppContext): void {
  const signedIn = { access: requireUser };
  app.get("/v1/me/matches", { config: signedIn, schema: { response: { 200: offerMatchList } } }, async (request) => ({
    items: await offerMatches(ctx.db, requireUser(request).id),
  }));
  app.post(
    "/v1/me/matches/:id/dismiss",
    {
      config: signedIn,
      schema: { params: idParams, body: emptyBody, response: { 200: z.object({ dismissed: z.literal(true) }) } },
    },
    async (request) => {
      await dismissMatch(ctx.db, requireUser(request).id, request.params.id);
      return { dismissed: true as const };
    },
  );
  app.get(
    "/v1/me/trade-matches",
    { config: signedIn, schema: { response: { 200: tradeMatchList } } },
    async (request) => ({
      items: await tradeMatches(ctx.db, requireUser(request).id),
    }),
  );
}
