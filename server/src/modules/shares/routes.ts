import { z } from "zod";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { shareInput, shareList, shareOpened, sharePatch, shareRecord, shareToken, sharedView } from "@quorvel/domain";
import { ShareService } from "./service";

const signedIn = { access: requireUser };
const idParams = z.object({ id: z.string().min(1).max(64) });
const tokenParams = z.object({ token: shareToken });
// Opens of one link counted per viewer (or address) and minute, so that a reloading script
// cannot inflate a link's count; opening many different links is not limited by it.
const OPEN_LIMIT_PER_MINUTE = 30;

export function shareRoutes(app: App, ctx: AppContext): void {
  const shares = new ShareService(ctx.db, ctx.config.publicWebUrl);

  app.get("/v1/me/shares", { config: signedIn, schema: { response: { 200: shareList } } }, async (request) => ({
    items: await shares.list(requireUser(request).id),
  }));
  app.post(
    "/v1/me/shares",
    { config: signedIn, schema: { body: shareInput, response: { 201: shareRecord } } },
    async (request, reply) => reply.status(201).send(await shares.create(requireUser(request).id, request.body)),
  );
  app.patch(
    "/v1/me/shares/:id",
    { config: signedIn, schema: { params: idParams, body: sharePatch, response: { 200: shareRecord } } },
    (request) => shares.edit(requireUser(request).id, request.params.id, request.body),
  );
  app.delete(
    "/v1/me/shares/:id",
    { config: signedIn, schema: { params: idParams, response: { 200: z.object({ deleted: z.literal(true) }) } } },
    async (request) => {
      await shares.remove(requireUser(request).id, request.params.id);
      return { deleted: true as const };
    },
  );

  // The link itself needs no account.
  app.get("/v1/share/:token", { schema: { params: tokenParams, response: { 200: sharedView } } }, (request) =>
    shares.open(request.params.token, request.auth?.user.id ?? null),
  );
  app.post(
    "/v1/share/:token/open",
    {
      config: {
        rateLimit: {
          max: OPEN_LIMIT_PER_MINUTE,
          timeWindow: 60_000,
          keyGenerator: (r) => `${r.auth?.user.id ?? r.ip}|${(r.params as { token?: string }).token ?? ""}`,
        },
      },
      schema: { params: tokenParams, response: { 200: shareOpened } },
    },
    async (request) => {
      await shares.countOpen(request.params.token, request.auth?.user.id ?? null);
      return { opened: true as const };
    },
  );
}
