// The server's meta record, with the built-in record used whenever the server cannot be reached.
import { queryOptions } from "@tanstack/react-query";
import { type EDITION_FEATURES, editionFeatures, type MetaRecord } from "@quorvel/domain";
import { INTERFACE_LANGUAGES } from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { isNativeTarget } from "@/lib/native/platform";

const stale = { lastSuccessAt: null, stale: true };

export const FALLBACK_META: MetaRecord = {
  fallback: true,
  socialProviders: [],
  devLogin: false,
  locales: [...INTERFACE_LANGUAGES],
  catalogLangs: ["en", "ja"],
  freshness: { catalog: stale, sealed: stale, prices: stale, fx: stale },
  fx: { date: null, perUsd: { USD: 1 } },
  currency: "PHP",
  announcement: null,
  edition: "ph",
  country: null,
  editionFeatures: editionFeatures("ph"),
  features: {},
  appleNative: false,
};

export async function fetchMeta(): Promise<MetaRecord> {
  // The prerendered bootstrap page carries the built-in record: a build must neither depend on
  // nor wait for the API server.
  if (import.meta.env.SSR) return FALLBACK_META;
  try {
    const meta = unwrap(await api.meta.get<MetaRecord>());
    return meta && typeof meta === "object" ? { ...meta, fallback: false } : FALLBACK_META;
  } catch {
    return FALLBACK_META;
  }
}

const META_RETRY_FIRST_MS = 500;
const META_RETRY_MAX_MS = 8000;

/** Wait between refetches while the record in use is still the built-in one. */
export function metaRetryDelay(attempt: number): number {
  return Math.min(META_RETRY_FIRST_MS * 2 ** attempt, META_RETRY_MAX_MS);
}

export const metaQueryOptions = queryOptions({
  queryKey: ["meta"],
  queryFn: fetchMeta,
  // A real record never goes stale during a page load; the fallback is refetched eagerly.
  staleTime: (query) => (query.state.data?.fallback === false ? Infinity : 0),
  refetchOnWindowFocus: (query) => query.state.data?.fallback !== false,
  refetchOnReconnect: (query) => query.state.data?.fallback !== false,
  refetchInterval: (query) => {
    const data = query.state.data;
    if (!data || data.fallback === false) return false;
    const attempt = query.state.dataUpdateCount - 1;
    return attempt < 5 ? metaRetryDelay(Math.max(0, attempt)) : false;
  },
});

export type Feature = (typeof EDITION_FEATURES)[number];

/** The native build is always the "ph" edition, so every feature is on there. */
export function featureEnabled(meta: MetaRecord | undefined, feature: Feature): boolean {
  if (isNativeTarget) return true;
  const flags = meta?.editionFeatures ?? editionFeatures(meta?.edition ?? "ph");
  return flags[feature] ?? editionFeatures(meta?.edition ?? "ph")[feature];
}

export function currentEdition(meta: MetaRecord | undefined): "ph" | "global" {
  if (isNativeTarget) return "ph";
  return meta?.edition === "global" ? "global" : "ph";
}
