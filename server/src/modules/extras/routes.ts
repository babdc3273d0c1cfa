import {
  extrasAnswer,
  extrasDismissInput,
  extrasQuery,
  extrasSettings,
  extrasSettingsInput,
  extrasTip as extrasTipAnswer,
  updatedAnswer,
} from "@quorvel/domain";
import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import { dismissExtra, extras, extrasTip, saveExtrasSettings } from "./service";

const signedIn = { access: requireUser };

/** "Sell your extras": surplus copies, the missing cards to look for, settings and dismissals. */
export function extrasRoutes(app: App, ctx: AppContext): void {
  const { db } = ctx;
  app.get(
    "/v1/extras",
    { config: signedIn, schema: { querystring: extrasQuery, response: { 200: extrasAnswer } } },
    (request) => extras(db, requireUser(request).id, request.query),
  );
  app.put(
    "/v1/extras/settings",
    { config: signedIn, schema: { body: extrasSettingsInput, response: { 200: extrasSettings } } },
    (request) => saveExtrasSettings(db, requireUser(request).id, request.body),
  );
  app.post(
    "/v1/extras/dismiss",
    { config: signedIn, schema: { body: extrasDismissInput, response: { 200: updatedAnswer } } },
    async (request) => {
      await dismissExtra(db, requireUser(request).id, request.body.itemId, request.body.undo);
      return { updated: 1 };
    },
  );
  app.get("/v1/extras/tip", { config: signedIn, schema: { response: { 200: extrasTipAnswer } } }, (request) =>
    extrasTip(db, requireUser(request).id),
  );
}
