// Pack openings: the list and one opening, what can be opened, places, statistics, pull
// rates, and logging or deleting an opening, under the `openings` family of the data cache.
import { infiniteQueryOptions, type QueryClient, queryOptions } from "@tanstack/react-query";
import type {
  catalogItem,
  openingAutofill,
  openingPage,
  openingPlaces,
  openingProducts,
  openingRecord,
  openingStats,
  ownedSealed,
  pullRates,
} from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import { refreshAfterCopyChange } from "@/lib/offline";

export type Opening = Revived<typeof openingRecord>;
export type OpeningPage = Revived<typeof openingPage>;
export type OwnedSealed = Revived<typeof ownedSealed>["items"][number];
export type PullRates = Revived<typeof pullRates>;
export type OpeningStats = Revived<typeof openingStats>;
export type NewOpening = {
  fromCopyId?: string;
  productItemId?: string;
  place?: string;
  openedAt?: string;
  pricePaid?: number | null;
  currency?: string;
  pulls: Array<{ itemId: string; variant: string; quantity: number }>;
};

const PAGE = 20;
const SEARCH_LIMIT = 10;

export const openingKeys = {
  all: ["openings"] as const,
  list: ["openings", "list"] as const,
  detail: (id: string) => ["openings", "detail", id] as const,
  ownedSealed: ["openings", "owned-sealed"] as const,
  products: (q: string) => ["openings", "products", q] as const,
  places: ["openings", "places"] as const,
  stats: ["openings", "stats"] as const,
  rates: (setId: string) => ["openings", "rates", setId] as const,
  cards: (q: string) => ["catalog", "search", "opening", q] as const,
};

export function openingQueryOptions(id: string) {
  return queryOptions({
    queryKey: openingKeys.detail(id),
    queryFn: async () => unwrap(await api.openings(id).get<Opening>()),
  });
}

export const openingsQueryOptions = infiniteQueryOptions({
  queryKey: openingKeys.list,
  queryFn: async ({ pageParam }) =>
    unwrap(
      await api.openings.get<OpeningPage>({ query: { limit: PAGE, ...(pageParam ? { cursor: pageParam } : {}) } }),
    ),
  initialPageParam: null as string | null,
  getNextPageParam: (page) => page.nextCursor,
});

export const ownedSealedQueryOptions = queryOptions({
  queryKey: openingKeys.ownedSealed,
  queryFn: async () => unwrap(await api.openings["owned-sealed"].get<Revived<typeof ownedSealed>>()).items,
});

export function productsQueryOptions(q: string) {
  return queryOptions({
    queryKey: openingKeys.products(q),
    queryFn: async () =>
      unwrap(await api.openings.products.get<Revived<typeof openingProducts>>({ query: { q } })).items,
    enabled: q.trim().length >= 2,
    staleTime: 60_000,
  });
}

export const placesQueryOptions = queryOptions({
  queryKey: openingKeys.places,
  queryFn: async () => unwrap(await api.openings.places.get<Revived<typeof openingPlaces>>()).items,
});

export const openingStatsQueryOptions = queryOptions({
  queryKey: openingKeys.stats,
  queryFn: async () => unwrap(await api.openings.stats.get<OpeningStats>()),
});

export function pullRatesQueryOptions(setId: string) {
  return queryOptions({
    queryKey: openingKeys.rates(setId),
    queryFn: async () => unwrap(await api.openings.rates(setId).get<PullRates>()),
  });
}

export function cardSearchQueryOptions(q: string) {
  return queryOptions({
    queryKey: openingKeys.cards(q),
    queryFn: async () =>
      unwrap(
        await api.catalog.search.get<{ items: Revived<typeof catalogItem>[] }>({ query: { q, limit: SEARCH_LIMIT } }),
      ).items,
    enabled: q.trim().length >= 2,
    staleTime: 60_000,
  });
}

export async function autofillOpening(body: { productItemId?: string }) {
  return unwrap(await api.openings.autofill.post<Revived<typeof openingAutofill>>(body));
}

async function refreshOpenings(queryClient: QueryClient) {
  refreshAfterCopyChange(queryClient);
  await queryClient.invalidateQueries({ queryKey: openingKeys.all });
}

export function useCreateOpening(callbacks?: MutationCallbacks<Opening, NewOpening>) {
  return useWrite(
    async (body: NewOpening) => unwrap(await api.openings.post<Opening>(body)),
    refreshOpenings,
    callbacks,
  );
}

export function useDeleteOpening(callbacks?: MutationCallbacks<unknown, string>) {
  return useWrite(async (id: string) => unwrap(await api.openings(id).delete()), refreshOpenings, callbacks);
}
