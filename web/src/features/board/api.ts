// Board offers and bundles: one place for their reads, shared by the route loaders and the
// screens. Both the offer page and the bundle page read GET /v1/offers/{id}, so they share one
// cache entry and a redirect between them costs no second request.
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import { z } from "zod";
import { api, unwrap } from "@/lib/api/client";
import type { Revived } from "@/lib/api/revived";
import { OFFER_KINDS, type offerPage, type offerRecord } from "@quorvel/domain";

export type Offer = Revived<typeof offerRecord>;
export type OfferPage = Revived<typeof offerPage>;

// The one key factory of the board family: the screens cache under it and the realtime
// frames invalidate through it, so the two cannot drift apart.
export const offerKeys = {
  all: ["board"] as const,
  details: ["board", "offer"] as const,
  detail: (id: string) => ["board", "offer", id] as const,
  history: (id: string) => ["board", "offer", id, "history"] as const,
  lists: ["board", "list"] as const,
  list: (filter: BoardSearch) => ["board", "list", filter] as const,
  mine: (tab: MyOffersTab) => ["board", "mine", tab] as const,
  mineAll: ["board", "mine"] as const,
  deals: ["board", "deals"] as const,
};

export function offerQueryOptions(id: string) {
  return queryOptions({
    queryKey: offerKeys.detail(id),
    queryFn: async () => unwrap(await api.offers(id).get<Offer>()),
  });
}

/** The longest board search text. */
export const BOARD_SEARCH_MAX_LENGTH = 80;

// Search of the board route: a bad value is dropped rather than followed.
export const boardSearch = z.object({
  q: z.string().trim().max(BOARD_SEARCH_MAX_LENGTH).optional().catch(undefined),
  kind: z.enum(OFFER_KINDS).optional().catch(undefined),
});
export type BoardSearch = z.infer<typeof boardSearch>;

export function boardQueryOptions(filter: BoardSearch) {
  const clean = { q: filter.q || undefined, kind: filter.kind };
  return infiniteQueryOptions({
    queryKey: offerKeys.list(clean),
    queryFn: async ({ pageParam }) =>
      unwrap(await api.offers.get<OfferPage>({ query: { ...clean, cursor: pageParam } })),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });
}

export type MyOffersTab = "active" | "closed";
/** Any other tab in an old link means the default one. */
export const myOffersTab = (tab: unknown): MyOffersTab => (tab === "closed" ? "closed" : "active");

export function myOffersQueryOptions(tab: MyOffersTab) {
  return infiniteQueryOptions({
    queryKey: offerKeys.mine(tab),
    queryFn: async ({ pageParam }) => unwrap(await api.me.offers.get<OfferPage>({ query: { tab, cursor: pageParam } })),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });
}

/** Writes of offers and bundles; the caller refreshes the `board` family afterwards. */
export const offerWrites = {
  createOffer: async (body: unknown) => unwrap(await api.offers.post<Offer>(body)),
  createBundle: async (body: unknown) => unwrap(await api.bundles.post<Offer>(body)),
  updateBundle: async (id: string, body: unknown) => unwrap(await api.bundles(id).patch<Offer>(body)),
};
