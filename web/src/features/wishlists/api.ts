// Wishlists, their rows and alerts, board matches and the wished items behind the hearts on
// card tiles: one place for their reads and writes.
import { queryOptions, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import type {
  boardMatches,
  catalogItem,
  wishAlertList,
  wishedItems,
  wishItemRecord,
  wishItemsAdded,
  wishlistDetail,
  wishlistList,
  wishlistRecord,
  WishlistPriority,
} from "@quorvel/domain";

export type Wishlist = Revived<typeof wishlistRecord>;
export type WishlistDetail = Revived<typeof wishlistDetail>;
export type WishRow = Revived<typeof wishItemRecord>;
export type BoardMatches = Revived<typeof boardMatches>;
export type WishedItems = Revived<typeof wishedItems>;
type SearchItem = Revived<typeof catalogItem>;

export const wishlistKeys = {
  all: ["wishlists"] as const,
  list: ["wishlists", "list"] as const,
  detail: (id: string) => ["wishlists", "detail", id] as const,
  matches: (id: string) => ["wishlists", "detail", id, "board-matches"] as const,
  alerts: (id: string) => ["wishlists", "detail", id, "alerts"] as const,
  wished: ["wishlists", "wished-items"] as const,
  search: (q: string) => ["catalog", "search", "wishlist", q] as const,
};

export const wishlistsQueryOptions = queryOptions({
  queryKey: wishlistKeys.list,
  queryFn: async () => unwrap(await api.wishlists.get<Revived<typeof wishlistList>>()),
});

export function wishlistQueryOptions(id: string) {
  return queryOptions({
    queryKey: wishlistKeys.detail(id),
    queryFn: async () => unwrap(await api.wishlists(id).get<WishlistDetail>()),
  });
}

export function boardMatchesQueryOptions(id: string) {
  return queryOptions({
    queryKey: wishlistKeys.matches(id),
    queryFn: async () => unwrap(await api.wishlists(id)["board-matches"].get<BoardMatches>()),
  });
}

export function alertsQueryOptions(id: string) {
  return queryOptions({
    queryKey: wishlistKeys.alerts(id),
    queryFn: async () => unwrap(await api.wishlists(id).alerts.get<Revived<typeof wishAlertList>>()),
  });
}

/** Every wished row of the user; card tiles ask it whether to fill their heart. */
export const wishedItemsQueryOptions = queryOptions({
  queryKey: wishlistKeys.wished,
  queryFn: async () => unwrap(await api["wished-items"].get<WishedItems>()),
  staleTime: 60_000,
});

export const SEARCH_LIMIT = 12;

export function wishSearchQueryOptions(q: string) {
  return queryOptions({
    queryKey: wishlistKeys.search(q),
    queryFn: async () =>
      unwrap(await api.catalog.search.get<{ items: SearchItem[] }>({ query: { q, limit: SEARCH_LIMIT } })).items,
    enabled: q.trim().length >= 2,
    staleTime: 60_000,
  });
}

/** After any wishlist write: the lists, the open list and the hearts all may have changed. */
async function afterWishlistWrite(queryClient: QueryClient) {
  await queryClient.invalidateQueries({ queryKey: wishlistKeys.all });
  await queryClient.invalidateQueries({ queryKey: ["extras"] });
}

function useWishlistWrite<TVariables, TData>(
  run: (variables: TVariables) => Promise<TData>,
  callbacks?: MutationCallbacks<TData, TVariables>,
) {
  return useWrite(run, afterWishlistWrite, callbacks);
}

export type WishlistFields = { name: string; description?: string; visibility?: "private" | "friends" | "public" };

export const useCreateWishlist = (callbacks?: MutationCallbacks<Wishlist, WishlistFields>) =>
  useWishlistWrite(async (body: WishlistFields) => unwrap(await api.wishlists.post<Wishlist>(body)), callbacks);

/**
 * A new wishlist holding a collection's missing cards. When the cards cannot be added, the
 * new list is removed again, so that no empty list is left behind.
 */
export const useCreateWishlistFromCollection = (
  callbacks?: MutationCallbacks<Wishlist, WishlistFields & { collectionId: string }>,
) =>
  useWishlistWrite(async ({ collectionId, ...body }: WishlistFields & { collectionId: string }) => {
    const list = unwrap(await api.wishlists.post<Wishlist>(body));
    const filled = await api.wishlists(list.id).items["from-collection"](collectionId).post({});
    if (filled.error) {
      await api.wishlists(list.id).delete();
      unwrap(filled);
    }
    return list;
  }, callbacks);

export const useEditWishlist = (id: string, callbacks?: MutationCallbacks<Wishlist, Partial<WishlistFields>>) =>
  useWishlistWrite(
    async (body: Partial<WishlistFields>) => unwrap(await api.wishlists(id).patch<Wishlist>(body)),
    callbacks,
  );

export const useDeleteWishlist = (callbacks?: MutationCallbacks<unknown, string>) =>
  useWishlistWrite(async (id: string) => unwrap(await api.wishlists(id).delete()), callbacks);

export type WishInput = {
  itemId: string;
  variant?: string | null;
  quantity?: number;
  priority?: WishlistPriority;
  targetPrice?: number | null;
  currency?: string;
};

export const useAddWishes = (
  wishlistId: string,
  callbacks?: MutationCallbacks<Revived<typeof wishItemsAdded>, WishInput[]>,
) =>
  useWishlistWrite(
    async (items: WishInput[]) =>
      unwrap(await api.wishlists(wishlistId).items.bulk.post<Revived<typeof wishItemsAdded>>({ items })),
    callbacks,
  );

export type WishPatch = {
  quantity?: number;
  priority?: WishlistPriority;
  targetPrice?: number | null;
  currency?: string;
  alertEnabled?: boolean;
  note?: string | null;
};

export const useEditWish = (
  wishlistId: string,
  callbacks?: MutationCallbacks<WishRow, { id: string; patch: WishPatch }>,
) =>
  useWishlistWrite(
    async ({ id, patch }: { id: string; patch: WishPatch }) =>
      unwrap(await api.wishlists(wishlistId).items(id).patch<WishRow>(patch)),
    callbacks,
  );

export const useRemoveWishes = (wishlistId: string, callbacks?: MutationCallbacks<{ removed: number }, string[]>) =>
  useWishlistWrite(
    async (ids: string[]) =>
      unwrap(await api.wishlists(wishlistId).items["bulk-delete"].post<{ removed: number }>({ ids })),
    callbacks,
  );

export const useRemoveAcquired = (wishlistId: string, callbacks?: MutationCallbacks<{ removed: number }>) =>
  useWishlistWrite(
    async () => unwrap(await api.wishlists(wishlistId).acquired.delete<{ removed: number }>()),
    callbacks,
  );

export const useSwitchAlerts = (wishlistId: string, callbacks?: MutationCallbacks<unknown, boolean>) =>
  useWishlistWrite(
    async (enabled: boolean) => unwrap(await api.wishlists(wishlistId).alerts.patch({ enabled })),
    callbacks,
  );

/**
 * The heart of a card tile: puts the card on a wishlist (the first one, made on the spot
 * when the user has none) or takes every wished row of it off again.
 */
export const useToggleWish = (callbacks?: MutationCallbacks<boolean, { itemId: string; name: string }>) => {
  const queryClient = useQueryClient();
  return useWishlistWrite(async ({ itemId, name }: { itemId: string; name: string }) => {
    const wished = await queryClient.fetchQuery(wishedItemsQueryOptions);
    const rows = wished.items.filter((w) => w.itemId === itemId);
    if (rows.length) {
      for (const row of rows)
        unwrap(await api.wishlists(row.wishlistId).items["bulk-delete"].post({ ids: [row.itemRowId] }));
      return false;
    }
    const lists = await queryClient.fetchQuery(wishlistsQueryOptions);
    const target = lists.items[0] ?? unwrap(await api.wishlists.post<Wishlist>({ name }));
    unwrap(await api.wishlists(target.id).items.post({ itemId }));
    return true;
  }, callbacks);
};
