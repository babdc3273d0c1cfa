import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { strikeAppealInput, strikeList as strikeListAnswer, strikeRecord } from "@quorvel/domain";
import { appealStrike, strikeList } from "./service";

const idParams = z.object({ id: z.string() });

/** The signed-in user's strikes and their appeals. */
export function strikeRoutes(app: App, ctx: AppContext): void {
  const signedIn = { access: requireUser };
  app.get("/v1/me/strikes", { config: signedIn, schema: { response: { 200: strikeListAnswer } } }, (request) =>
    strikeList(ctx.db, requireUser(request).id),
  );
  app.post(
    "/v1/me/strikes/:id/appeal",
    { config: signedIn, schema: { params: idParams, body: strikeAppealInput, response: { 200: strikeRecord } } },
    (request) => appealStrike(ctx.db, requireUser(request).id, request.params.id, request.body.text),
  );
}
