// Decks: the user's decks, the builder's card search, list import and rule analysis, and
// sending a deck's missing cards to a wishlist.
import { queryOptions, useQueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import type {
  DeckFormat,
  deckAnalysis,
  deckDetail,
  deckImportPreview,
  deckList,
  deckWishlistAnswer,
  itemListAnswer,
} from "@quorvel/domain";

export type DeckDetail = Revived<typeof deckDetail>;
export type DeckAnalysis = Revived<typeof deckAnalysis>;
export type ImportPreview = Revived<typeof deckImportPreview>;
export type DeckCardItem = Revived<typeof itemListAnswer>["items"][number];
export type DeckCardCount = { itemId: string; count: number };

export const deckKeys = {
  all: ["decks"] as const,
  list: ["decks", "list"] as const,
  detail: (id: string) => ["decks", "detail", id] as const,
  analyze: (format: DeckFormat, cards: DeckCardCount[]) => ["decks", "analyze", format, cards] as const,
  cards: (q: string) => ["decks", "cards", q] as const,
  printings: (itemId: string) => ["decks", "printings", itemId] as const,
};

export const decksQueryOptions = queryOptions({
  queryKey: deckKeys.list,
  queryFn: async () => unwrap(await api.decks.get<Revived<typeof deckList>>()),
});

export function deckQueryOptions(id: string) {
  return queryOptions({
    queryKey: deckKeys.detail(id),
    queryFn: async () => unwrap(await api.decks(id).get<DeckDetail>()),
  });
}

/** The rules and owned counts of the deck being built, asked again as the cards change. */
export function analyzeQueryOptions(format: DeckFormat, cards: DeckCardCount[]) {
  return queryOptions({
    queryKey: deckKeys.analyze(format, cards),
    queryFn: async () => unwrap(await api.decks.analyze.post<DeckAnalysis>({ format, cards })),
    placeholderData: (previous) => previous,
  });
}

export function deckCardSearchOptions(q: string) {
  return queryOptions({
    queryKey: deckKeys.cards(q),
    queryFn: async () => unwrap(await api.decks.cards.get<Revived<typeof itemListAnswer>>({ query: { q } })).items,
    enabled: q.length >= 2,
    staleTime: 60_000,
  });
}

/** Every printing of a card's name, to swap the deck's printing for another. */
export function printingsQueryOptions(itemId: string) {
  return queryOptions({
    queryKey: deckKeys.printings(itemId),
    queryFn: async () => unwrap(await api.decks.printings(itemId).get<Revived<typeof itemListAnswer>>()).items,
    staleTime: 300_000,
  });
}

export const importPreview = async (text: string) =>
  unwrap(await api.decks.import.preview.post<ImportPreview>({ text }));

export type DeckFields = { name: string; format: DeckFormat; description?: string; cards: DeckCardCount[] };

function useDeckWrite<TVariables, TData>(
  run: (variables: TVariables) => Promise<TData>,
  callbacks?: MutationCallbacks<TData, TVariables>,
) {
  return useWrite(
    run,
    async (queryClient) => {
      await queryClient.invalidateQueries({ queryKey: deckKeys.all });
      await queryClient.invalidateQueries({ queryKey: ["extras"] });
    },
    callbacks,
  );
}

export const useSaveDeck = (id: string | null, callbacks?: MutationCallbacks<DeckDetail, DeckFields>) =>
  useDeckWrite(
    async (body: DeckFields) =>
      unwrap(id ? await api.decks(id).patch<DeckDetail>(body) : await api.decks.post<DeckDetail>(body)),
    callbacks,
  );

export const useDeleteDeck = (callbacks?: MutationCallbacks<unknown, string>) =>
  useDeckWrite(async (id: string) => unwrap(await api.decks(id).delete()), callbacks);

export const useWishlistMissing = (
  id: string,
  callbacks?: MutationCallbacks<Revived<typeof deckWishlistAnswer>, string | undefined>,
) => {
  const queryClient = useQueryClient();
  return useDeckWrite(async (wishlistId: string | undefined) => {
    const answer = unwrap(
      await api.decks(id).wishlist.post<Revived<typeof deckWishlistAnswer>>(wishlistId ? { wishlistId } : {}),
    );
    await queryClient.invalidateQueries({ queryKey: ["wishlists"] });
    return answer;
  }, callbacks);
};
