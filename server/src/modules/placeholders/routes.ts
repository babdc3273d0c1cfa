import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import {
  placeholderPrefs,
  placeholderPrefsAnswer,
  placeholderPreview as placeholderPreviewAnswer,
  placeholderPreviewBody,
} from "@quorvel/domain";
import { placeholderPreview, readPlaceholderPrefs, writePlaceholderPrefs } from "./service";

const signedIn = { access: requireUser };

export function placeholderRoutes(app: App, ctx: AppContext): void {
  const owner = (request: Parameters<typeof requireUser>[0]) => requireUser(request).id;

  app.get(
    "/v1/placeholders/prefs",
    { config: signedIn, schema: { response: { 200: placeholderPrefsAnswer } } },
    (request) => readPlaceholderPrefs(ctx.db, owner(request)),
  );

  app.put(
    "/v1/placeholders/prefs",
    { config: signedIn, schema: { body: placeholderPrefs, response: { 200: placeholderPrefsAnswer } } },
    (request) => writePlaceholderPrefs(ctx.db, owner(request), request.body),
  );

  app.post(
    "/v1/placeholders/preview",
    { config: signedIn, schema: { body: placeholderPreviewBody, response: { 200: placeholderPreviewAnswer } } },
    (request) => placeholderPreview(ctx.db, request.body.prefs, request.body.itemIds),
  );
}
