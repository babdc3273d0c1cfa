// Reads and writes of collections, their coverage and copy choices, merge and split into
// binders, and the upgrade suggestions. Writes refresh the families they change: a collection
// change moves progress, wishlists, binders and the user's cards.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import type {
  allocationApplied,
  allocationList,
  allocationSummary,
  collectionAnswer,
  collectionCoverage,
  CollectionInput,
  collectionList,
  CollectionMergeBody,
  CollectionPatch,
  collectionPreview,
  collectionRecord,
  mergeAnswer,
  SplitBody,
  splitAnswer,
  SplitPreviewBody,
  splitPreviewAnswer,
} from "@quorvel/domain";

export type CollectionList = Revived<typeof collectionList>;
export type CollectionSummary = CollectionList["items"][number];
export type Collection = Revived<typeof collectionRecord>;
export type Coverage = Revived<typeof collectionCoverage>;
export type CoverageCard = Coverage["cards"][number];
export type RulePreview = Revived<typeof collectionPreview>;
export type MergeResult = Revived<typeof mergeAnswer>;
export type SplitPreview = Revived<typeof splitPreviewAnswer>;
export type Suggestion = Revived<typeof allocationList>["items"][number];
export type AllocationSummary = Revived<typeof allocationSummary>;

export const collectionKeys = {
  all: ["collections"] as const,
  list: ["collections", "list"] as const,
  detail: (id: string) => ["collections", "detail", id] as const,
  coverage: (id: string) => ["collections", "coverage", id] as const,
  preview: (body: unknown) => ["collections", "preview", body] as const,
  merge: (id: string, body: unknown) => ["collections", "merge-preview", id, body] as const,
  split: (id: string, body: unknown) => ["split-preview", id, body] as const,
  allocation: ["allocation", "list"] as const,
  allocationAll: ["allocation"] as const,
  allocationSummary: ["allocation", "summary"] as const,
};

export const collectionsQueryOptions = queryOptions({
  queryKey: collectionKeys.list,
  queryFn: async () => unwrap(await api.collections.get<CollectionList>()),
});

export function collectionQueryOptions(id: string) {
  return queryOptions({
    queryKey: collectionKeys.detail(id),
    queryFn: async () => unwrap(await api.collections(id).get<Collection>()),
  });
}

export function coverageQueryOptions(id: string) {
  return queryOptions({
    queryKey: collectionKeys.coverage(id),
    queryFn: async () => unwrap(await api.collections(id).coverage.get<Coverage>()),
  });
}

export function rulePreviewQueryOptions(body: { rules: unknown[]; langFilter?: string; completionLevel?: string }) {
  return queryOptions({
    queryKey: collectionKeys.preview(body),
    queryFn: async () => unwrap(await api.collections.preview.post<RulePreview>(body)),
    staleTime: 60_000,
  });
}

export function mergePreviewQueryOptions(id: string, body: CollectionMergeBody) {
  return queryOptions({
    queryKey: collectionKeys.merge(id, body),
    queryFn: async () => unwrap(await api.collections(id).merge.post<MergeResult>({ ...body, dryRun: true })),
  });
}

export function splitPreviewQueryOptions(id: string, body: SplitPreviewBody) {
  return queryOptions({
    queryKey: collectionKeys.split(id, body),
    queryFn: async () => unwrap(await api.collections(id).split.preview.post<SplitPreview>(body)),
  });
}

export const allocationQueryOptions = queryOptions({
  queryKey: collectionKeys.allocation,
  queryFn: async () => unwrap(await api.allocation.get<Revived<typeof allocationList>>()),
});

export const allocationSummaryQueryOptions = queryOptions({
  queryKey: collectionKeys.allocationSummary,
  queryFn: async () => unwrap(await api.allocation.summary.get<AllocationSummary>()),
});

const afterCollectionWrite = (queryClient: QueryClient) =>
  Promise.all(
    ["collections", "wishlists", "binders", "inventory", "allocation", "split-preview"].map((family) =>
      queryClient.invalidateQueries({ queryKey: [family] }),
    ),
  );

export function useCreateCollection(callbacks?: MutationCallbacks<Collection, CollectionInput>) {
  return useWrite(
    async (body: CollectionInput) => unwrap(await api.collections.post<Collection>(body)),
    afterCollectionWrite,
    callbacks,
  );
}

export function usePatchCollection(id: string, callbacks?: MutationCallbacks<Collection, CollectionPatch>) {
  return useWrite(
    async (body: CollectionPatch) => unwrap(await api.collections(id).patch<Collection>(body)),
    afterCollectionWrite,
    callbacks,
  );
}

export function useDeleteCollection(id: string, callbacks?: MutationCallbacks<unknown>) {
  return useWrite(async () => unwrap(await api.collections(id).delete()), afterCollectionWrite, callbacks);
}

/** Adds (`include` true) or removes a hand-picked card; answers the collection after the change. */
export function useToggleHandPicked(
  id: string,
  callbacks?: MutationCallbacks<Collection, { itemId: string; include: boolean }>,
) {
  return useWrite(
    async ({ itemId, include }: { itemId: string; include: boolean }) => {
      const answer = include
        ? await api.collections(id).include.post<Revived<typeof collectionAnswer>>({ itemId })
        : await api.collections(id).include(itemId).delete<Revived<typeof collectionAnswer>>();
      return unwrap(answer).collection;
    },
    afterCollectionWrite,
    callbacks,
  );
}

export function useMergeCollections(id: string, callbacks?: MutationCallbacks<MergeResult, CollectionMergeBody>) {
  return useWrite(
    async (body: CollectionMergeBody) =>
      unwrap(await api.collections(id).merge.post<MergeResult>({ ...body, dryRun: false })),
    afterCollectionWrite,
    callbacks,
  );
}

export function useSplitCollection(id: string, callbacks?: MutationCallbacks<Revived<typeof splitAnswer>, SplitBody>) {
  return useWrite(
    async (body: SplitBody) => unwrap(await api.collections(id).split.post<Revived<typeof splitAnswer>>(body)),
    afterCollectionWrite,
    callbacks,
  );
}

type Applied = Revived<typeof allocationApplied>;
/** Keep, swap or (without an id) swap all; dismissing fills takes their pockets. */
export function useAllocation(
  callbacks?: MutationCallbacks<
    Applied,
    { action: "keep" | "swap" | "swap-all" | "dismiss"; id?: string; slotIds?: string[] }
  >,
) {
  return useWrite(
    async ({
      action,
      id,
      slotIds,
    }: {
      action: "keep" | "swap" | "swap-all" | "dismiss";
      id?: string;
      slotIds?: string[];
    }) => {
      if (action === "swap-all") return unwrap(await api.allocation["swap-all"].post<Applied>({}));
      if (action === "dismiss") return unwrap(await api.allocation.fills.dismiss.post<Applied>({ slotIds }));
      return unwrap(await api.allocation.suggestions(id!)[action].post<Applied>({}));
    },
    afterCollectionWrite,
    callbacks,
  );
}
