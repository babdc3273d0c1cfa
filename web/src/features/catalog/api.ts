// Catalogue reads and adding copies from the catalogue. An item can be known under more than
// one id (reprints merged into one record, old links); the server answers with the record
// under its canonical id.
import {
  infiniteQueryOptions,
  queryOptions,
  useMutation,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import { z } from "zod";
import { api, ApiError, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import { asText } from "@/lib/search-text";
import {
  CATALOG_SORTS,
  ITEM_KINDS,
  type PRICE_HISTORY_RANGES,
  cardLanguage,
  type AddCopyBody,
  type CatalogFilter,
  type addCopyAnswer,
  type catalogItem,
  type catalogSet,
  type copyRecord,
  type facetValue,
  type facets,
  type itemDetail,
  type itemPage,
  type lots,
  type ownedCardPage,
  type priceHistory,
  type pricePoint,
  type setDetail,
} from "@quorvel/domain";
import type { Revived } from "@/lib/api/revived";
import { SEARCH_TEXT_MAX_LENGTH } from "@/lib/limits";

export type CatalogItem = Revived<typeof catalogItem>;
export type CatalogSet = Revived<typeof catalogSet>;
export type ItemDetail = Revived<typeof itemDetail>;
export type SetDetail = Revived<typeof setDetail>;
export type FacetValue = Revived<typeof facetValue>;
export type Facets = Revived<typeof facets>;
export type ItemPage = Revived<typeof itemPage>;
export type PriceHistoryRange = (typeof PRICE_HISTORY_RANGES)[number];
export type PricePoint = Revived<typeof pricePoint>;
export type PriceHistory = Revived<typeof priceHistory>;

/** A copy (lot) the user owns, as the inventory answers it. */
export type Lot = Revived<typeof copyRecord>;
export type Lots = Revived<typeof lots>;

export const catalogKeys = {
  all: ["catalog"] as const,
  item: (id: string) => ["catalog", "items", id] as const,
  history: (id: string, range: PriceHistoryRange) => ["catalog", "items", id, "price-history", range] as const,
  list: (search: CardsSearch) => ["catalog", "list", search] as const,
  facets: ["catalog", "facets"] as const,
  sets: ["catalog", "sets"] as const,
  set: (id: string) => ["catalog", "sets", id] as const,
  lots: (itemId: string) => ["inventory", "items", itemId, "lots"] as const,
  // Its own last segment keeps this reduced answer apart from the card lists of "My cards".
  ownedInSet: (setId: string) => ["inventory", "cards", { set: setId }, "variants-owned"] as const,
};

/** An unknown item or set stays unknown; asking again only delays the answer. */
export const retryUnlessGone = (failures: number, error: unknown): boolean =>
  !(error instanceof ApiError && error.status === 404) && failures < 1;

export function catalogItemQueryOptions(itemId: string) {
  return queryOptions({
    queryKey: catalogKeys.item(itemId),
    queryFn: async () => unwrap(await api.catalog.items(itemId).get<ItemDetail>()),
    staleTime: 5 * 60_000,
    retry: retryUnlessGone,
  });
}

/** The id the item page should live under, or null when the requested one is already it. */
export function canonicalItemId(requested: string, answer: unknown): string | null {
  if (!answer || typeof answer !== "object") return null;
  const a = answer as { id?: unknown; canonicalId?: unknown };
  const canonical =
    typeof a.canonicalId === "string" && a.canonicalId ? a.canonicalId : typeof a.id === "string" && a.id ? a.id : null;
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

export function priceHistoryQueryOptions(itemId: string, range: PriceHistoryRange) {
  return queryOptions({
    queryKey: catalogKeys.history(itemId, range),
    queryFn: async () =>
      unwrap(await api.catalog.items(itemId)["price-history"].get<PriceHistory>({ query: { range } })),
    staleTime: 10 * 60_000,
  });
}

export function lotsQueryOptions(itemId: string) {
  return queryOptions({
    queryKey: catalogKeys.lots(itemId),
    queryFn: async () => unwrap(await api.inventory.items(itemId).lots.get<Lots>()),
  });
}

export const facetsQueryOptions = queryOptions({
  queryKey: catalogKeys.facets,
  queryFn: async () => unwrap(await api.catalog.facets.get<Facets>()),
  staleTime: 30 * 60_000,
});

export const setsQueryOptions = queryOptions({
  queryKey: catalogKeys.sets,
  queryFn: async () => unwrap(await api.catalog.sets.get<{ items: CatalogSet[] }>()).items,
  staleTime: 30 * 60_000,
});

export function setQueryOptions(setId: string) {
  return queryOptions({
    queryKey: catalogKeys.set(setId),
    queryFn: async () => unwrap(await api.catalog.sets(setId).get<SetDetail>()),
    staleTime: 5 * 60_000,
    retry: retryUnlessGone,
  });
}

/**
 * What the user owns of one set: item id → the variants held. The inventory is read page by
 * page to the end, because a missing-cards list built from a first page would be wrong.
 */
/** The largest page the server gives, so that a whole set takes few requests. */
const OWNED_IN_SET_PAGE_SIZE = 100;

export function ownedInSetQueryOptions(setId: string) {
  return queryOptions({
    queryKey: catalogKeys.ownedInSet(setId),
    queryFn: async () => {
      const owned = new Map<string, string[]>();
      let cursor: string | undefined;
      do {
        const page = unwrap(
          await api.inventory.cards.get<Revived<typeof ownedCardPage>>({
            query: { set: setId, limit: OWNED_IN_SET_PAGE_SIZE, cursor },
          }),
        );
        for (const row of page.items) if (row.quantity > 0) owned.set(row.item.id, row.variants);
        cursor = page.nextCursor ?? undefined;
      } while (cursor);
      return owned;
    },
  });
}

// ---------------------------------------------------------------------------------------
// "Cards & products": the search of the address, and the list it asks for.

const opt = <T extends z.ZodType>(schema: T) => schema.optional().catch(undefined);
const text = (max: number) => opt(z.preprocess(asText, z.string().trim().min(1).max(max)));

export const cardsSearch = z.object({
  q: text(SEARCH_TEXT_MAX_LENGTH),
  kind: opt(z.enum(ITEM_KINDS)),
  set: text(64),
  rarity: text(80),
  type: text(40),
  lang: opt(z.union([cardLanguage, z.literal("all")])),
  sort: opt(z.enum(CATALOG_SORTS)),
  tab: opt(z.enum(["sets"])),
});
export type CardsSearch = z.infer<typeof cardsSearch>;

export const PAGE_SIZE = 30;
// Without a language in the address the catalogue shows English cards: mixing in the Japanese
// printings of the same sets would put every newest Japanese set first. "all" is a choice.
export const DEFAULT_CARD_LANGUAGE = "en";

/**
 * The browse request for the address: the typed search together with every filter. A search
 * is ranked by best match unless another order is chosen.
 */
export function browseRequest(search: CardsSearch, cursor?: string) {
  const filter: CatalogFilter = {};
  if (search.kind) filter.kind = search.kind;
  if (search.set) filter.setIds = [search.set];
  if (search.rarity) filter.rarities = [search.rarity];
  if (search.type) filter.types = [search.type];
  return {
    ...(search.q ? { q: search.q } : {}),
    filter,
    sort: search.sort ?? defaultSort(search),
    lang: search.lang ?? DEFAULT_CARD_LANGUAGE,
    limit: PAGE_SIZE,
    ...(cursor ? { cursor } : {}),
  };
}

export const defaultSort = (search: Pick<CardsSearch, "q">) => (search.q ? "relevance" : "release_desc");

export function cardsQueryOptions(full: CardsSearch) {
  const { tab: _tab, ...search } = full;
  return infiniteQueryOptions({
    queryKey: catalogKeys.list(search),
    queryFn: async ({ pageParam }) => unwrap(await api.catalog.browse.post<ItemPage>(browseRequest(search, pageParam))),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });
}

// ---------------------------------------------------------------------------------------
// Adding a copy

export type AddCopyAnswer = Revived<typeof addCopyAnswer>;

export async function addCopy(body: AddCopyBody, idempotencyKey: string): Promise<AddCopyAnswer> {
  return unwrap(
    await api.inventory.copies.post<AddCopyAnswer>(body, { headers: { "idempotency-key": idempotencyKey } }),
  );
}

/** Takes an added lot back through the inventory journal (the "Undo" of the notice). */
export async function undoCopyAdd(eventId: string): Promise<void> {
  unwrap(await api.inventory.undo(eventId).post({}));
}

/** After an undone add, the item's lots and every inventory total fetch again. */
export async function afterCopyUndone(queryClient: QueryClient, itemId: string): Promise<void> {
  await Promise.all([
    queryClient.invalidateQueries({ queryKey: catalogKeys.lots(itemId) }),
    queryClient.invalidateQueries({ queryKey: ["inventory"] }),
    queryClient.invalidateQueries({ queryKey: ["dashboard"] }),
    queryClient.invalidateQueries({ queryKey: ["portfolio"] }),
  ]);
}

/**
 * Puts a newly added copy into the item's cached lots (a replayed answer may carry a copy the
 * cache already holds), then lets every other inventory list fetch again.
 */
export function addLotToCache(lots: Lots | undefined, copy: Lot, itemId: string): Lots {
  const base = lots ?? { itemId, items: [], quantity: 0, reservedQuantity: 0 };
  if (base.items.some((l) => l.id === copy.id)) return base;
  return {
    ...base,
    items: [copy, ...base.items],
    quantity: base.quantity + copy.quantity,
    reservedQuantity: base.reservedQuantity + copy.reservedQuantity,
  };
}

export async function afterCopyAdded(queryClient: QueryClient, copy: Lot): Promise<void> {
  queryClient.setQueryData<Lots>(catalogKeys.lots(copy.itemId), (lots) => addLotToCache(lots, copy, copy.itemId));
  // The collection's totals and value shown elsewhere change with every copy as well.
  await Promise.all([
    queryClient.invalidateQueries({
      queryKey: ["inventory"],
      predicate: (q) => !(q.queryKey[1] === "items" && q.queryKey[2] === copy.itemId),
    }),
    queryClient.invalidateQueries({ queryKey: ["dashboard"] }),
    queryClient.invalidateQueries({ queryKey: ["portfolio"] }),
  ]);
}

export type AddCopyVariables = { body: AddCopyBody; key: string };

/** Adds a lot of copies; the screen's notice comes first, the caches follow the new copy. */
export function useAddCopyMutation(callbacks: MutationCallbacks<AddCopyAnswer, AddCopyVariables> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: ({ body, key }: AddCopyVariables) => addCopy(body, key),
    onSuccess: async (answer, variables) => {
      await callbacks.onSuccess?.(answer, variables);
      await afterCopyAdded(queryClient, answer.copy);
    },
  });
}

/**
 * Puts the cards of a set the user still lacks on a new wishlist named after the set. The
 * collect mode decides whether each card is wanted once or in each printing.
 */
export function useWishlistMissing(
  setId: string,
  callbacks?: MutationCallbacks<{ wishlistId: string; added: number }, "cards" | "variants">,
) {
  return useWrite(
    async (collect: "cards" | "variants") =>
      unwrap(
        await api.sets(setId)["missing-wishlist"].post<{ wishlistId: string; added: number; skipped: number }>({
          level: collect === "variants" ? "complete" : "base",
        }),
      ),
    (queryClient) => queryClient.invalidateQueries({ queryKey: ["wishlists"] }),
    callbacks,
  );
}
