// The dehydrated state of the root route as prerendered for `/` with no session: the router's
// module lists and one successful root match whose context holds the built-in meta record.
const LOCALES = ["en", "de", "tl", "fr", "es", "it", "pt"];
const FEATURES = ["board", "chat", "tracking", "phPrices", "local", "events", "phMeta", "webTips", "wishlistOfferAlerts"];
const stale = { lastSuccessAt: null, stale: true };

export function fallbackRootState({ preload, mainModule, now }) {
  return {
    manifest: { routes: { __root__: { preloads: preload, assets: [{ tag: "script", attrs: { type: "module", async: true, src: mainModule } }] } } },
    matches: [{
      i: "__root__",
      s: "success",
      u: now,
      ssr: true,
      __beforeLoadContext: {
        theme: "system",
        me: null,
        restriction: null,
        meta: {
          fallback: true, socialProviders: [], devLogin: false, locales: LOCALES, catalogLangs: ["en", "ja"],
          freshness: { catalog: stale, sealed: stale, prices: stale, fx: stale },
          fx: { date: null, perUsd: { USD: 1 } }, currency: "PHP", announcement: null, edition: "ph", country: null,
          editionFeatures: Object.fromEntries(FEATURES.map((f) => [f, true])), features: {}, appleNative: false,
        },
      },
    }],
    lastMatchId: "__root__",
  };
}
