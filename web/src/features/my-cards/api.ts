// Reads and writes of the user's own copies. The list shows one row per card (the server
// groups copies by catalogue item); a card's lots are read when it is opened.
import {
  infiniteQueryOptions,
  queryOptions,
  useMutation,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import type { MutationCallbacks } from "@/lib/api/mutation";
import { bundleDraftInput, cardCondition, cardLanguage, gradingCompany } from "@quorvel/domain";
import type {
  bulkAnswer,
  bundleDraftRecord,
  bundlePreview,
  copyChange,
  copyIds,
  copyRecord,
  disposeAnswer,
  inventoryFacets,
  lots,
  ownedCard,
  ownedCardPage,
  undoAnswer,
} from "@quorvel/domain";
import type { Revived } from "@/lib/api/revived";
import { offerKeys, offerQueryOptions, offerWrites, type Offer } from "@/features/board/api";
import { OFFER_LINE_QUANTITY_MAX, OFFER_LINES_MAX } from "./offer-limits";

export type Copy = Revived<typeof copyRecord>;
export type OwnedCard = Revived<typeof ownedCard>;
export type CardsPage = Revived<typeof ownedCardPage>;
export type Facets = Revived<typeof inventoryFacets>;
/** One value of a facet; the sets also carry their names. */
export type Facet = Facets["sets"][number] | Facets["rarities"][number];
export type Lots = Revived<typeof lots>;
/** Every single-copy write answers with the journal entry that undoes it. */
export type CopyWrite = Revived<typeof copyChange>;
export type DisposeWrite = Revived<typeof disposeAnswer>;
export type BulkWrite = Revived<typeof bulkAnswer>;

export const CARD_SORTS = ["added", "name", "value", "set", "quantity"] as const;
export type CardSort = (typeof CARD_SORTS)[number];

/** The filters the server applies, as read from the address of "My cards". */
export type OwnedFilter = {
  q?: string;
  set?: string;
  rarity?: string;
  variant?: string;
  condition?: string;
  lang?: string;
  graded?: "true" | "false";
  grader?: string;
  trade?: "true" | "false";
  binder?: string;
};

const yesNo = (v: unknown): "true" | "false" | undefined =>
  v === "true" || v === "1" || v === "yes" ? "true" : v === "false" || v === "0" || v === "no" ? "false" : undefined;
const nonEmpty = (v: unknown): string | undefined => (typeof v === "string" && v.trim() ? v.trim() : undefined);
const oneOf = (schema: { safeParse: (v: unknown) => { success: boolean } }, v: unknown): string | undefined =>
  typeof v === "string" && schema.safeParse(v).success ? v : undefined;

/**
 * The server filter of an address. Values the server would refuse (an unknown condition in an
 * old link, say) are dropped, so that a stale bookmark still shows the user's cards.
 */
export function ownedFilter(search: Record<string, unknown>): OwnedFilter {
  const filter: OwnedFilter = {
    q: nonEmpty(search.q),
    set: nonEmpty(search.set),
    rarity: nonEmpty(search.rarity),
    variant: nonEmpty(search.variant),
    condition: oneOf(cardCondition, search.condition),
    lang: oneOf(cardLanguage, search.lang),
    graded: yesNo(search.graded),
    grader: oneOf(gradingCompany, search.grader),
    trade: yesNo(search.trade),
    binder: nonEmpty(search.binder),
  };
  // A grader implies a graded copy; "not graded" with a grader could never match.
  if (filter.grader && filter.graded === "false") filter.graded = undefined;
  return Object.fromEntries(Object.entries(filter).filter(([, v]) => v !== undefined)) as OwnedFilter;
}

export const cardSort = (v: unknown): CardSort =>
  (CARD_SORTS as readonly unknown[]).includes(v) ? (v as CardSort) : "added";
export const cardView = (v: unknown): "grid" | "list" => (v === "list" ? "list" : "grid");

export const inventoryKeys = {
  all: ["inventory"] as const,
  cards: (filter: OwnedFilter, sort: CardSort) => ["inventory", "cards", filter, sort] as const,
  facets: (filter: OwnedFilter) => ["inventory", "facets", filter] as const,
  lots: (itemId: string) => ["inventory", "lots", itemId] as const,
};

/** Cards per page of "My cards". */
const CARDS_PAGE_SIZE = 40;

export function cardsQueryOptions(filter: OwnedFilter, sort: CardSort) {
  return infiniteQueryOptions({
    queryKey: inventoryKeys.cards(filter, sort),
    queryFn: async ({ pageParam }) =>
      unwrap(
        await api.inventory.cards.get<CardsPage>({
          query: { ...filter, sort, limit: CARDS_PAGE_SIZE, cursor: pageParam },
        }),
      ),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });
}

export function facetsQueryOptions(filter: OwnedFilter) {
  return queryOptions({
    queryKey: inventoryKeys.facets(filter),
    queryFn: async () => unwrap(await api.inventory.facets.get<Facets>({ query: { ...filter } })),
  });
}

export function lotsQueryOptions(itemId: string) {
  return queryOptions({
    queryKey: inventoryKeys.lots(itemId),
    queryFn: async () => unwrap(await api.inventory.items(itemId).lots.get<Lots>()),
  });
}

export { idempotencyKey } from "@/lib/api/idempotency-key";

export const inventory = {
  adjust: async (id: string, delta: number, key: string) =>
    unwrap(await api.inventory.copies(id).adjust.post<CopyWrite>({ delta }, { headers: { "idempotency-key": key } })),
  edit: async (id: string, patch: { condition?: string; note?: string | null }) =>
    unwrap(await api.inventory.copies(id).patch<CopyWrite>(patch)),
  trade: async (id: string, forTrade: boolean, quantity?: number) =>
    unwrap(
      await api.inventory
        .copies(id)
        .trade.put<CopyWrite>(quantity === undefined ? { forTrade } : { forTrade, quantity }),
    ),
  dispose: async (
    id: string,
    body: { kind: string; quantity: number; price?: number | null; currency?: string | null; note?: string | null },
  ) => unwrap(await api.inventory.copies(id).dispose.post<DisposeWrite>(body)),
  remove: async (id: string) => unwrap(await api.inventory.copies(id).delete<CopyWrite>()),
  undo: async (eventId: string) => unwrap(await api.inventory.undo(eventId).post<Revived<typeof undoAnswer>>({})),
  select: async (filter: OwnedFilter & { item?: string }) =>
    unwrap(await api.inventory.bulk.select.get<Revived<typeof copyIds>>({ query: { ...filter } })).ids,
  bulkTrade: async (ids: string[], forTrade: boolean) =>
    unwrap(await api.inventory.bulk.trade.post<BulkWrite>({ ids, forTrade })),
  bulkMove: async (ids: string[], binderId: string | null) =>
    unwrap(await api.inventory.bulk.move.post<BulkWrite>({ ids, binderId })),
  bulkDelete: async (ids: string[]) => unwrap(await api.inventory.bulk("delete").post<BulkWrite>({ ids })),
  bulkUndo: async (batchId: string) =>
    unwrap(await api.inventory.bulk.undo.post<Revived<typeof undoAnswer>>({ batchId })),
};

/**
 * After a change to copies every inventory read may be stale, and so may offers: an offer
 * shows which copies are still free to sell.
 */
export async function afterInventoryWrite(queryClient: QueryClient): Promise<void> {
  await Promise.all([
    queryClient.invalidateQueries({ queryKey: inventoryKeys.all }),
    queryClient.invalidateQueries({ queryKey: offerKeys.all }),
  ]);
}

/** The copy ids behind a selection: every copy matching the filters, or those of the picked cards. */
export async function selectedCopyIds(
  filter: OwnedFilter,
  selection: { all: boolean; items: ReadonlySet<string> },
  select = inventory.select,
): Promise<string[]> {
  if (selection.all) return select(filter);
  const lists = await Promise.all([...selection.items].map((item) => select({ ...filter, item })));
  return [...new Set(lists.flat())];
}

// ---------------------------------------------------------------------------------------
// Writes

/** The most copies one bulk request may name. */
export const BULK_COPIES_MAX = 500;

export type BulkAction = "trade" | "untrade" | "unbind" | "delete";
export type BulkResult = { action: BulkAction; result: BulkWrite };

/** One action on every copy of a selection; the screen's notice comes first, then the lists fetch again. */
export function useBulkCopiesMutation(
  filter: OwnedFilter,
  selection: { all: boolean; items: ReadonlySet<string> },
  callbacks: MutationCallbacks<BulkResult, BulkAction> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (action: BulkAction): Promise<BulkResult> => {
      const ids = await selectedCopyIds(filter, selection);
      if (!ids.length) return { action, result: { batchId: "", count: 0 } };
      // The server takes only so many copies at once; a larger selection goes in parts.
      let batch = { batchId: "", count: 0 };
      for (let i = 0; i < ids.length; i += BULK_COPIES_MAX) {
        const part = ids.slice(i, i + BULK_COPIES_MAX);
        const r: BulkWrite =
          action === "delete"
            ? await inventory.bulkDelete(part)
            : action === "unbind"
              ? await inventory.bulkMove(part, null)
              : await inventory.bulkTrade(part, action === "trade");
        batch = { batchId: ids.length > BULK_COPIES_MAX ? "" : r.batchId, count: batch.count + r.count };
      }
      return { action, result: batch };
    },
    onMutate: callbacks.onMutate,
    onSuccess: async (data, action) => {
      await callbacks.onSuccess?.(data, action);
      await afterInventoryWrite(queryClient);
    },
    onError: callbacks.onError,
  });
}

/** What a change to one lot answers: the journal entry that undoes it and the notice to show. */
export type LotChange = { eventId?: string; batchId?: string; text: string };

/** A change to one lot, run as given; the screen's notice comes first, then the lists fetch again. */
export function useLotChangeMutation(callbacks: MutationCallbacks<LotChange, () => Promise<LotChange>> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (run: () => Promise<LotChange>) => run(),
    onMutate: callbacks.onMutate,
    onSuccess: async (change, run) => {
      await callbacks.onSuccess?.(change, run);
      await afterInventoryWrite(queryClient);
    },
    onError: callbacks.onError,
  });
}

/** Puts copies of one lot on sale; the lists are fresh before the screen moves on to the offer. */
export function useSellCopiesMutation(callbacks: MutationCallbacks<Offer, unknown> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: offerWrites.createOffer,
    onSuccess: async (offer, body) => {
      await afterInventoryWrite(queryClient);
      await callbacks.onSuccess?.(offer, body);
    },
    onError: callbacks.onError,
  });
}

/** Creates a bundle, or saves the one with `bundleId`; the caches are fresh before the screen moves on. */
export function useSaveBundleMutation(bundleId: string | undefined, callbacks: MutationCallbacks<Offer, unknown> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (body: unknown) =>
      bundleId ? offerWrites.updateBundle(bundleId, body) : offerWrites.createBundle(body),
    onSuccess: async (offer, body) => {
      queryClient.setQueryData(offerQueryOptions(offer.id).queryKey, offer);
      await afterInventoryWrite(queryClient);
      await callbacks.onSuccess?.(offer, body);
    },
    onError: callbacks.onError,
  });
}

// Cards picked in "My cards" travel to "New bundle" in the history entry rather than the
// address: they are a hand-over between two screens, not a link to share.
declare module "@tanstack/history" {
  interface HistoryState {
    bundleCards?: OwnedCard[];
  }
}

/**
 * The lines a bundle starts with for the picked cards: every lot with free copies, all of them
 * (up to what a line may hold), as many lines as a bundle holds.
 */
export function prefillLines(
  lots: Array<{ card: OwnedCard; copies: Copy[] }>,
): Array<{ card: OwnedCard; copy: Copy; quantity: number }> {
  const lines: Array<{ card: OwnedCard; copy: Copy; quantity: number }> = [];
  for (const { card, copies } of lots) {
    for (const copy of copies) {
      const free = copy.quantity - copy.reservedQuantity;
      if (free > 0 && lines.length < OFFER_LINES_MAX)
        lines.push({ card, copy, quantity: Math.min(free, OFFER_LINE_QUANTITY_MAX) });
    }
  }
  return lines;
}

// ---------------------------------------------------------------------------------------
// Bundle drafts: a bundle in the making, saved as typed so far and resumed later.

export type BundleDraft = Revived<typeof bundleDraftRecord>;
export type BundlePreview = Revived<typeof bundlePreview>;

const draftKeys = { all: ["bundles", "drafts"] as const };

export const bundleDraftsQueryOptions = queryOptions({
  queryKey: draftKeys.all,
  queryFn: async () => unwrap(await api.bundles.drafts.get<{ items: BundleDraft[] }>()).items,
});

/**
 * The part of a bundle body a draft can keep: each field that holds by the offer rules on its
 * own. A price still being typed or an empty line list is left out rather than refused.
 */
export function draftBody(body: Record<string, unknown>): Record<string, unknown> {
  const shape = bundleDraftInput.shape as Record<string, { safeParse: (v: unknown) => { success: boolean } }>;
  return Object.fromEntries(
    Object.entries(body).filter(([key, value]) => shape[key]?.safeParse(value).success && value !== ""),
  );
}

export function useSaveBundleDraftMutation(
  callbacks: MutationCallbacks<BundleDraft, { id: string | null; body: Record<string, unknown> }> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ id, body }: { id: string | null; body: Record<string, unknown> }) =>
      unwrap(
        id
          ? await api.bundles.drafts(id).put<BundleDraft>(draftBody(body))
          : await api.bundles.drafts.post<BundleDraft>(draftBody(body)),
      ),
    onSuccess: (draft, variables) => {
      void queryClient.invalidateQueries({ queryKey: draftKeys.all });
      callbacks.onSuccess?.(draft, variables);
    },
    onError: callbacks.onError,
  });
}

export function useDeleteBundleDraftMutation(callbacks: MutationCallbacks<unknown, string> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (id: string) => unwrap(await api.bundles.drafts(id).delete()),
    onSuccess: (answer, id) => {
      void queryClient.invalidateQueries({ queryKey: draftKeys.all });
      callbacks.onSuccess?.(answer, id);
    },
    onError: callbacks.onError,
  });
}

/** The lines of a draft as they read now: the copies still owned, with their cards. */
export async function previewLines(lines: Array<{ copyId: string; quantity: number }>) {
  if (!lines.length) return { lines: [], issues: [] } as Pick<BundlePreview, "lines" | "issues">;
  return unwrap(await api.bundles.preview.post<BundlePreview>({ lines }));
}
