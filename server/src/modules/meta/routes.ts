import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { loadProfile, preferencesFromHeaders } from "../me/service";
import { INTERFACE_LANGUAGES, edition as editionRule, editionFeatures, metaRecord } from "@quorvel/domain";
import { currentAnnouncement, feedFreshness, latestRates } from "./service";

export function metaRoutes(app: App, { db }: AppContext): void {
  app.get("/v1/meta", { schema: { response: { 200: metaRecord } } }, async (request) => {
    const prefs = preferencesFromHeaders(request.headers);
    const now = Date.now();
    const profile = request.auth ? await loadProfile(db, request.auth.user.id) : null;
    const edition = profile ? editionRule.parse(profile.edition) : prefs.edition;
    const currency = profile ? profile.currency : (prefs.currency ?? (edition === "ph" ? "PHP" : "USD"));
    return {
      fallback: false,
      socialProviders: [],
      devLogin: false,
      locales: [...INTERFACE_LANGUAGES],
      catalogLangs: ["en", "ja"],
      freshness: await feedFreshness(db, now),
      fx: await latestRates(db),
      currency,
      announcement: await currentAnnouncement(db, now),
      edition,
      country: null,
      editionFeatures: editionFeatures(edition),
      features: { chat: true },
      appleNative: false,
    };
  });
}
