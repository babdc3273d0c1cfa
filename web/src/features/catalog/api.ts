// Catalogue items. An item can be known under more than one id (reprints merged into one
// record, old links); the server answers with the record under its canonical id.
import { queryOptions } from "@tanstack/react-query";
import { api, ApiError, unwrap } from "@/lib/api/client";

export type CatalogItem = { id: string; canonicalId?: string; name?: string };

export function catalogItemQueryOptions(itemId: string) {
  return queryOptions({
    queryKey: ["catalog", "items", itemId],
    queryFn: async () => unwrap(await api.catalog.items(itemId).get<CatalogItem>()),
    staleTime: 5 * 60_000,
  });
}

/** The id the item page should live under, or null when the requested one is already it. */
export function canonicalItemId(requested: string, answer: unknown): string | null {
  if (!answer || typeof answer !== "object") return null;
  const a = answer as { id?: unknown; canonicalId?: unknown };
  const canonical = typeof a.canonicalId === "string" && a.canonicalId ? a.canonicalId : typeof a.id === "string" && a.id ? a.id : null;
  return canonical && canonical !== requested ? canonical : null;
}

/**
 * Loads the item before its page renders and reports where it really lives. An unknown item
 * or an unreachable server leaves the page where it is; the page shows its own state then.
 */
export async function resolveItemId(ensure: (id: string) => Promise<unknown>, itemId: string): Promise<string | null> {
  try {
    return canonicalItemId(itemId, await ensure(itemId));
  } catch (error) {
    if (error instanceof ApiError) return null;
    throw error;
  }
}
