// Collection imports: the mapping preview, the import with its rows, fixes, commit and undo,
// under the `imports` family of the data cache.
import { infiniteQueryOptions, type QueryClient, queryOptions } from "@tanstack/react-query";
import type {
  catalogItem,
  ImportFormat,
  ImportMapping,
  importDetail,
  importMappingPreview,
  importRecord,
  importRow,
  importUndoable,
} from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import { refreshAfterCopyChange } from "@/lib/offline";

export type MappingPreview = Revived<typeof importMappingPreview>;
export type ImportDetail = Revived<typeof importDetail>;
export type ImportRecord = Revived<typeof importRecord>;
export type ImportRow = Revived<typeof importRow>;
export type RowFilter = "all" | "problems" | "check" | "skipped";
type ImportFile = { filename: string; content: string; format: ImportFormat };
type RowPatch = {
  itemId?: string;
  variant?: string;
  quantity?: number;
  condition?: "NM" | "LP" | "MP" | "HP" | "DMG";
  skip?: boolean;
};

const ROW_PAGE = 100;
const SEARCH_LIMIT = 10;

export const importKeys = {
  all: ["imports"] as const,
  detail: (id: string) => ["imports", "detail", id] as const,
  rows: (id: string, filter: RowFilter) => ["imports", "detail", id, "rows", filter] as const,
  undoable: ["imports", "undoable"] as const,
  search: (q: string) => ["catalog", "search", "import", q] as const,
};

export function importRowsQueryOptions(id: string, filter: RowFilter) {
  return infiniteQueryOptions({
    queryKey: importKeys.rows(id, filter),
    queryFn: async ({ pageParam }) =>
      unwrap(
        await api.imports(id).get<ImportDetail>({
          query: { status: filter, limit: ROW_PAGE, ...(pageParam ? { cursor: pageParam } : {}) },
        }),
      ),
    initialPageParam: null as string | null,
    getNextPageParam: (page) => page.rows.nextCursor,
  });
}

export const undoableImportsQueryOptions = queryOptions({
  queryKey: importKeys.undoable,
  queryFn: async () => unwrap(await api.imports.undoable.get<Revived<typeof importUndoable>>()),
});

export function importSearchQueryOptions(q: string) {
  return queryOptions({
    queryKey: importKeys.search(q),
    queryFn: async () =>
      unwrap(
        await api.catalog.search.get<{ items: Revived<typeof catalogItem>[] }>({ query: { q, limit: SEARCH_LIMIT } }),
      ).items,
    enabled: q.trim().length >= 2,
    staleTime: 60_000,
  });
}

export function usePreviewMapping(callbacks?: MutationCallbacks<MappingPreview, ImportFile>) {
  return useWrite(
    async (file: ImportFile) => unwrap(await api.imports.preview.mapping.post<MappingPreview>(file)),
    async () => {},
    callbacks,
  );
}

export function useCreateImport(
  callbacks?: MutationCallbacks<ImportDetail, ImportFile & { currency: string; mapping: ImportMapping }>,
) {
  return useWrite(
    async (body: ImportFile & { currency: string; mapping: ImportMapping }) =>
      unwrap(await api.imports.post<ImportDetail>(body)),
    async () => {},
    callbacks,
  );
}

export function usePatchRow(id: string, callbacks?: MutationCallbacks<ImportRow, { index: number; patch: RowPatch }>) {
  return useWrite(
    async ({ index, patch }: { index: number; patch: RowPatch }) =>
      unwrap(await api.imports(id).rows(index).patch<ImportRow>(patch)),
    (queryClient) => queryClient.invalidateQueries({ queryKey: importKeys.detail(id) }),
    callbacks,
  );
}

/** Adding or taking back a whole import changes the copies and every family that shows them. */
async function refreshCopies(queryClient: QueryClient) {
  refreshAfterCopyChange(queryClient);
  await queryClient.invalidateQueries({ queryKey: importKeys.all });
}

export function useCommitImport(id: string, callbacks?: MutationCallbacks<ImportDetail, { skipUnmatched: boolean }>) {
  return useWrite(
    async (body: { skipUnmatched: boolean }) => unwrap(await api.imports(id).commit.post<ImportDetail>(body)),
    refreshCopies,
    callbacks,
  );
}

export function useUndoImport(callbacks?: MutationCallbacks<ImportRecord, string>) {
  return useWrite(
    async (id: string) => unwrap(await api.imports(id).undo.post<ImportRecord>({})),
    refreshCopies,
    callbacks,
  );
}
