// Reads and writes of binders: the list, one binder's pages, the copies that fit a pocket,
// placeholder preferences and a user's public trade binder. Moves are applied to the cached
// pages at once and sent afterwards; a refused move reloads the binder.
import { queryOptions, useMutation, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import type { MutationCallbacks } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import type {
  BinderLayout,
  binderList,
  binderPages,
  binderRecord,
  CreateBinderBody,
  fillAnswer,
  FillBody,
  PatchBinderBody,
  PlaceholderPrefs,
  replanAnswer,
  slotAnswer,
  slotCopies,
  sortInAnswer,
  tradeBinder,
} from "@quorvel/domain";
import { applyMoves, chunkRange, type Move } from "./model";

export type Binder = Revived<typeof binderRecord>;
export type BinderSummary = Revived<typeof binderList>["items"][number];
export type BinderPages = Revived<typeof binderPages>;
export type Slot = BinderPages["pages"][number]["slots"][number];
export type FillResult = Revived<typeof fillAnswer>;
export type ReplanResult = Revived<typeof replanAnswer>;
export type SortInResult = Revived<typeof sortInAnswer>;
export type SlotCopies = Revived<typeof slotCopies>;
export type TradeBinder = Revived<typeof tradeBinder>;

export const binderKeys = {
  all: ["binders"] as const,
  list: ["binders", "list"] as const,
  pages: (id: string) => ["binders", "pages", id] as const,
  chunk: (id: string, chunk: number) => ["binders", "pages", id, chunk] as const,
  ruleChanges: (id: string) => ["binders", "rule-changes", id] as const,
  slotCopies: (id: string, slotId: string) => ["binders", "slot-copies", id, slotId] as const,
  placeholders: ["placeholders", "prefs"] as const,
  tradeBinder: (username: string) => ["users", "trade-binder", username] as const,
};

export const bindersQueryOptions = queryOptions({
  queryKey: binderKeys.list,
  queryFn: async () => unwrap(await api.binders.get<Revived<typeof binderList>>()),
});

/**
 * A few pages of one binder with the binder record: a large binder is read by the pages on
 * show and the ones beside them, never as a whole.
 */
export function binderChunkQueryOptions(id: string, chunk: number) {
  return queryOptions({
    queryKey: binderKeys.chunk(id, chunk),
    queryFn: async () => unwrap(await api.binders(id).pages.get<BinderPages>({ query: chunkRange(chunk) })),
    staleTime: 30_000,
  });
}

/**
 * What the binder's rule would plan now that is not planned yet: the catalogue (or the
 * collection) changed, and a binder that asks first lets the collector review it.
 */
export function ruleChangesQueryOptions(id: string) {
  return queryOptions({
    queryKey: binderKeys.ruleChanges(id),
    queryFn: () => binders.fill(id, { source: "rule", dryRun: true }),
    staleTime: 5 * 60_000,
  });
}

export function slotCopiesQueryOptions(id: string, slotId: string) {
  return queryOptions({
    queryKey: binderKeys.slotCopies(id, slotId),
    queryFn: async () => unwrap(await api.binders(id).slots(slotId).copies.get<SlotCopies>()),
  });
}

export const placeholderPrefsQueryOptions = queryOptions({
  queryKey: binderKeys.placeholders,
  queryFn: async () => unwrap(await api.placeholders.prefs.get<PlaceholderPrefs>()),
  staleTime: 5 * 60_000,
});

export function tradeBinderQueryOptions(username: string) {
  return queryOptions({
    queryKey: binderKeys.tradeBinder(username),
    queryFn: async () => unwrap(await api.users(username)["trade-binder"].get<TradeBinder>()),
  });
}

const afterBinderWrite = (queryClient: QueryClient) =>
  Promise.all([
    queryClient.invalidateQueries({ queryKey: binderKeys.all }),
    // Placing copies moves lots between binders, which "My cards" shows.
    queryClient.invalidateQueries({ queryKey: ["inventory"] }),
  ]);

export const binders = {
  create: async (body: CreateBinderBody) => unwrap(await api.binders.post<Binder>(body)),
  patch: async (id: string, body: PatchBinderBody) => unwrap(await api.binders(id).patch<Binder>(body)),
  layout: async (id: string, layout: BinderLayout) => unwrap(await api.binders(id).layout.put<Binder>(layout)),
  remove: async (id: string) => unwrap(await api.binders(id).delete<{ deleted: boolean }>()),
  fill: async (id: string, body: FillBody) => unwrap(await api.binders(id).slots.fill.post<FillResult>(body)),
  replan: async (id: string, dryRun: boolean) => unwrap(await api.binders(id).replan.post<ReplanResult>({ dryRun })),
  sortIn: async (id: string, dryRun: boolean, bulkOnly = false) =>
    unwrap(await api.binders(id)["sort-in"].post<SortInResult>({ dryRun, bulkOnly })),
  setCopy: async (id: string, slotId: string, copyId: string | null) =>
    unwrap(await api.binders(id).slots(slotId).copy.put<Revived<typeof slotAnswer>>({ copyId })),
  removeSlot: async (id: string, slotId: string) =>
    unwrap(await api.binders(id).slots(slotId).delete<{ deleted: boolean }>()),
  savePlaceholders: async (prefs: PlaceholderPrefs) =>
    unwrap(await api.placeholders.prefs.put<PlaceholderPrefs>(prefs)),
};

/** Any binder write given as a function; the binder lists and pages fetch again afterwards. */
export function useBinderWrite<T>(callbacks: MutationCallbacks<T, () => Promise<T>> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (run: () => Promise<T>) => run(),
    onMutate: callbacks.onMutate,
    onSuccess: async (data, run) => {
      await callbacks.onSuccess?.(data, run);
      await afterBinderWrite(queryClient);
    },
    onError: callbacks.onError,
  });
}

/** Saving the placeholder preferences: every binder draws its planned cards the new way at once. */
export function useSavePlaceholders(callbacks: MutationCallbacks<PlaceholderPrefs, PlaceholderPrefs> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: binders.savePlaceholders,
    onMutate: callbacks.onMutate,
    onSuccess: async (saved, prefs) => {
      queryClient.setQueryData(binderKeys.placeholders, saved);
      await callbacks.onSuccess?.(saved, prefs);
    },
    onError: callbacks.onError,
  });
}

/** Pocket moves: shown at once in the cached pages, then sent; on an error the binder reloads. */
export function useMovePockets(id: string, callbacks: MutationCallbacks<unknown, Move[]> = {}) {
  const queryClient = useQueryClient();
  const key = binderKeys.pages(id);
  return useMutation({
    mutationFn: async (moves: Move[]) => unwrap(await api.binders(id).slots.move.post<{ moved: number }>({ moves })),
    onMutate: async (moves) => {
      await queryClient.cancelQueries({ queryKey: key });
      const cached = queryClient.getQueriesData<BinderPages>({ queryKey: key });
      const ids = new Set(moves.map((m) => m.slotId));
      const moving = cached.flatMap(([, pages]) =>
        (pages?.pages ?? []).flatMap((p) => p.slots).filter((s) => ids.has(s.id)),
      );
      for (const [queryKey, pages] of cached) {
        const chunk = queryKey[3];
        if (!pages || typeof chunk !== "number") continue;
        queryClient.setQueryData(queryKey, applyMoves(pages, moves, { range: chunkRange(chunk), moving }));
      }
      callbacks.onMutate?.(moves);
    },
    onSuccess: callbacks.onSuccess,
    onError: (error) => callbacks.onError?.(error),
    // The pages read so far learn the binder's true extent, or are put back after a refusal.
    onSettled: () =>
      Promise.all([
        queryClient.invalidateQueries({ queryKey: key }),
        queryClient.invalidateQueries({ queryKey: binderKeys.list }),
      ]),
  });
}
