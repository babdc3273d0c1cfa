// Board offers and bundles: one place for their reads, shared by the route loaders and the
// screens. Both the offer page and the bundle page read GET /v1/offers/{id}, so they share one
// cache entry and a redirect between them costs no second request.
import {
  infiniteQueryOptions,
  queryOptions,
  useMutation,
  useQueryClient,
  type QueryClient,
} from "@tanstack/react-query";
import { z } from "zod";
import { api, apiBase, unwrap } from "@/lib/api/client";
import type { Revived } from "@/lib/api/revived";
import type { MutationCallbacks } from "@/lib/api/mutation";
import {
  OFFER_KINDS,
  type DealRequestInput,
  type DealRequestPatch,
  type basketRecord,
  type bundleOverlaps,
  type offerMatch,
  type offerPage,
  type offerRecord,
  type strikeList,
  type tradeMatch,
  type proposalAccepted,
  type proposalRecord,
  type claimAnswer,
  type saleHistoryPage,
  type sellerSaleAnswer,
} from "@quorvel/domain";
import { idempotencyKey } from "@/lib/api/idempotency-key";
import type { Sale } from "./sale-format/model";

export type Offer = Revived<typeof offerRecord>;
export type OfferPage = Revived<typeof offerPage>;
export type Proposal = Revived<typeof proposalRecord>;
export type ProposalAccepted = Revived<typeof proposalAccepted>;

// The one key factory of the board family: the screens cache under it and the realtime
// frames invalidate through it, so the two cannot drift apart.
export const offerKeys = {
  all: ["board"] as const,
  details: ["board", "offer"] as const,
  // Realtime frames about an offer refresh everything under its detail key.
  detail: (id: string) => ["board", "offer", id] as const,
  history: (id: string) => ["board", "offer", id, "history"] as const,
  sale: (id: string) => ["board", "offer", id, "sale"] as const,
  saleSeller: (id: string) => ["board", "offer", id, "sale", "seller"] as const,
  requests: (id: string) => ["board", "offer", id, "requests"] as const,
  fbPost: (id: string, language: string) => ["fb-post", id, language] as const,
  proposals: (box: ProposalBox) => ["board", "proposals", box] as const,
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

export type MyOffersTab = "active" | "closed" | "requests";
/** Any other tab in an old link means the default one. */
export const myOffersTab = (tab: unknown): MyOffersTab => (tab === "closed" || tab === "requests" ? tab : "active");

export function myOffersQueryOptions(tab: Exclude<MyOffersTab, "requests">) {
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

export function offerRequestsQueryOptions(id: string) {
  return queryOptions({
    queryKey: offerKeys.requests(id),
    queryFn: async () => unwrap(await api.offers(id).requests.get<{ items: Proposal[] }>()).items,
  });
}

export type ProposalBox = "incoming" | "outgoing";

export function myProposalsQueryOptions(box: ProposalBox) {
  return queryOptions({
    queryKey: offerKeys.proposals(box),
    queryFn: async () => unwrap(await api.me.proposals.get<{ items: Proposal[] }>({ query: { box } })).items,
  });
}

export const FB_POST_LANGUAGES = ["en", "taglish", "fil"] as const;
export type FbPostLanguage = (typeof FB_POST_LANGUAGES)[number];

export function fbPostQueryOptions(id: string, language: FbPostLanguage) {
  return queryOptions({
    queryKey: offerKeys.fbPost(id, language),
    queryFn: async () => unwrap(await api.offers(id)["fb-post"].get<{ text: string }>({ query: { language } })).text,
  });
}

// Bundles beside a listed offer: the seller's other offers sharing a bundle's copies, and
// the bundles that also sell a single offer's copy.
export type BundleOverlap = Revived<typeof bundleOverlaps>["items"][number];

export function bundleOverlapsQueryOptions(bundleId: string) {
  return queryOptions({
    queryKey: ["bundles", "overlaps", bundleId] as const,
    queryFn: async () => unwrap(await api.bundles(bundleId).overlaps.get<{ items: BundleOverlap[] }>()).items,
  });
}

export function bundlesContainingQueryOptions(offerId: string) {
  return queryOptions({
    queryKey: ["bundles", "containing", offerId] as const,
    queryFn: async () => unwrap(await api.bundles.containing.get<OfferPage>({ query: { offerId } })).items,
  });
}

/** After any write of the board: the offer, the lists and the requests are read again. */
function refreshBoard(queryClient: QueryClient, offer?: Offer) {
  if (offer) queryClient.setQueryData(offerKeys.detail(offer.id), offer);
  void queryClient.invalidateQueries({ queryKey: offerKeys.all });
  void queryClient.invalidateQueries({ queryKey: ["bundles"] });
}

export type SellerAction =
  | { kind: "bump" | "relist" | "sold" | "resume" }
  | { kind: "close"; reason?: string }
  | { kind: "edit"; patch: Record<string, unknown> };

/** The seller's actions on one offer; each answers with the offer as it is now. */
export function useSellerActionMutation(offerId: string, callbacks: MutationCallbacks<Offer, SellerAction> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (action: SellerAction) => {
      const offer = api.offers(offerId);
      if (action.kind === "edit") return unwrap(await offer.patch<Offer>(action.patch));
      if (action.kind === "resume") return unwrap(await api.bundles(offerId).resume.post<Offer>({}));
      if (action.kind === "close")
        return unwrap(await offer.close.post<Offer>(action.reason ? { reason: action.reason } : {}));
      return unwrap(await offer[action.kind].post<Offer>({}));
    },
    onSuccess: (offer, action) => {
      refreshBoard(queryClient, offer);
      callbacks.onSuccess?.(offer, action);
    },
    onError: callbacks.onError,
  });
}

export type PhotoAction =
  | { kind: "add"; files: File[] }
  | { kind: "remove"; photoId: string }
  | { kind: "order"; ids: string[] };

/** Adds, removes or orders an offer's photos; each answers with the offer as it is now. */
export function useOfferPhotosMutation(offerId: string, callbacks: MutationCallbacks<Offer, PhotoAction> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (action: PhotoAction) => {
      const photos = api.offers(offerId).photos;
      if (action.kind === "add") return unwrap(await photos.post<Offer>({ photos: action.files }));
      if (action.kind === "remove") return unwrap(await photos(action.photoId).delete<Offer>());
      return unwrap(await photos.order.patch<Offer>({ ids: action.ids }));
    },
    onSuccess: (offer, action) => {
      refreshBoard(queryClient, offer);
      callbacks.onSuccess?.(offer, action);
    },
    onError: callbacks.onError,
  });
}

/** The address an offer photo loads from: the answer names it under the API origin. */
export const offerPhotoSrc = (photo: { url: string }) => `${apiBase()}${photo.url}`;

export function useDeleteOfferMutation(offerId: string, callbacks: MutationCallbacks<unknown> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async () => unwrap(await api.offers(offerId).delete()),
    onSuccess: (answer) => {
      queryClient.removeQueries({ queryKey: offerKeys.detail(offerId) });
      refreshBoard(queryClient);
      callbacks.onSuccess?.(answer);
    },
    onError: callbacks.onError,
  });
}

export function useRequestDealMutation(offerId: string, callbacks: MutationCallbacks<Proposal, DealRequestInput> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (input: DealRequestInput) => unwrap(await api.offers(offerId).deals.post<Proposal>(input)),
    onSuccess: (proposal, input) => {
      void queryClient.invalidateQueries({ queryKey: offerKeys.requests(offerId) });
      void queryClient.invalidateQueries({ queryKey: ["board", "proposals"] });
      callbacks.onSuccess?.(proposal, input);
    },
    onError: callbacks.onError,
  });
}

export type ProposalAction =
  | { kind: "accept" | "decline" | "withdraw" }
  | { kind: "counter" | "edit"; patch: DealRequestPatch };

// Trades proposed inside a conversation: the proposals shown in its thread, and the offers
// either member could propose.
export const conversationProposalKeys = {
  list: (conversationId: string) => ["proposals", "conversation", conversationId] as const,
  candidates: (conversationId: string) => ["proposals", "candidates", conversationId] as const,
};

export function conversationProposalsQueryOptions(conversationId: string) {
  return queryOptions({
    queryKey: conversationProposalKeys.list(conversationId),
    queryFn: async () => unwrap(await api.conversations(conversationId).request.get<{ items: Proposal[] }>()).items,
  });
}

export function proposalCandidatesQueryOptions(conversationId: string) {
  return queryOptions({
    queryKey: conversationProposalKeys.candidates(conversationId),
    queryFn: async () => unwrap(await api.conversations(conversationId)["request-candidates"].get<OfferPage>()).items,
  });
}

export function useProposeTradeMutation(
  conversationId: string,
  callbacks: MutationCallbacks<Proposal, DealRequestInput> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (input: DealRequestInput) =>
      unwrap(await api.conversations(conversationId).offers.post<Proposal>(input)),
    onSuccess: (proposal, input) => {
      void queryClient.invalidateQueries({ queryKey: conversationProposalKeys.list(conversationId) });
      void queryClient.invalidateQueries({ queryKey: ["board", "proposals"] });
      callbacks.onSuccess?.(proposal, input);
    },
    onError: callbacks.onError,
  });
}

/** Answers to a request or proposal; the offer's requests, the inbox and the deals follow. */
export function useProposalActionMutation(
  proposal: Pick<Proposal, "id" | "offerId" | "updatedAt" | "conversationId">,
  callbacks: MutationCallbacks<Proposal | ProposalAccepted, ProposalAction> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (action: ProposalAction): Promise<Proposal | ProposalAccepted> => {
      if (action.kind === "edit") return unwrap(await api.requests(proposal.id).patch<Proposal>(action.patch));
      if (action.kind === "counter")
        return unwrap(await api.proposals(proposal.id).counter.post<Proposal>(action.patch));
      // Accepting names the version the user read, so that terms changed meanwhile are refused.
      const body = action.kind === "accept" ? { updatedAt: new Date(proposal.updatedAt).toISOString() } : {};
      return unwrap(await api.proposals(proposal.id)[action.kind].post<Proposal | ProposalAccepted>(body));
    },
    onSuccess: (answer, action) => {
      if (proposal.offerId) void queryClient.invalidateQueries({ queryKey: offerKeys.detail(proposal.offerId) });
      if (proposal.conversationId)
        void queryClient.invalidateQueries({ queryKey: conversationProposalKeys.list(proposal.conversationId) });
      void queryClient.invalidateQueries({ queryKey: ["board", "proposals"] });
      void queryClient.invalidateQueries({ queryKey: ["board", "deals"] });
      callbacks.onSuccess?.(answer, action);
    },
    onError: callbacks.onError,
  });
}

// Matches and strikes: the frames `nav.counts` and `notification.created` refresh these keys.

export type OfferMatch = Revived<typeof offerMatch>;
export type TradeMatch = Revived<typeof tradeMatch>;
export type Strikes = Revived<typeof strikeList>;

export const matchesQueryOptions = queryOptions({
  queryKey: ["matches", "offers"] as const,
  queryFn: async () => unwrap(await api.me.matches.get<{ items: OfferMatch[] }>()).items,
});

export const tradeMatchesQueryOptions = queryOptions({
  queryKey: ["matches", "trade"] as const,
  queryFn: async () => unwrap(await api.me["trade-matches"].get<{ items: TradeMatch[] }>()).items,
});

export const strikesQueryOptions = queryOptions({
  queryKey: ["strikes"] as const,
  queryFn: async () => unwrap(await api.me.strikes.get<Strikes>()),
});

export function useDismissMatchMutation(callbacks: MutationCallbacks<unknown, string> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (offerId: string) => unwrap(await api.me.matches(offerId).dismiss.post({})),
    onSuccess: (answer, offerId) => {
      queryClient.setQueryData(matchesQueryOptions.queryKey, (items) => items?.filter((x) => x.id !== offerId));
      callbacks.onSuccess?.(answer, offerId);
    },
    onError: callbacks.onError,
  });
}

export function useAppealStrikeMutation(strikeId: string, callbacks: MutationCallbacks<unknown, string> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (text: string) => unwrap(await api.me.strikes(strikeId).appeal.post({ text })),
    onSuccess: (answer, text) => {
      void queryClient.invalidateQueries({ queryKey: strikesQueryOptions.queryKey });
      callbacks.onSuccess?.(answer, text);
    },
    onError: callbacks.onError,
  });
}

export type Basket = Revived<typeof basketRecord>;

export const basketsQueryOptions = queryOptions({
  queryKey: ["baskets"] as const,
  queryFn: async () => unwrap(await api.baskets.get<{ items: Basket[] }>()).items,
});

export type BasketAction =
  | { kind: "add"; offerId: string; quantity: number }
  | { kind: "remove"; sellerId: string; offerId: string }
  | { kind: "renew" | "clear"; sellerId: string };

/** Changes to the baskets; each answers with all of them, which replace the cached list. */
export function useBasketMutation(callbacks: MutationCallbacks<Basket[], BasketAction> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (action: BasketAction) => {
      const answer =
        action.kind === "add"
          ? await api.baskets.lines.post<{ items: Basket[] }>({ offerId: action.offerId, quantity: action.quantity })
          : action.kind === "remove"
            ? await api.baskets(action.sellerId).lines(action.offerId).delete<{ items: Basket[] }>()
            : action.kind === "renew"
              ? await api.baskets(action.sellerId).renew.post<{ items: Basket[] }>({})
              : await api.baskets(action.sellerId).delete<{ items: Basket[] }>();
      return unwrap(answer).items;
    },
    onSuccess: (items, action) => {
      queryClient.setQueryData(basketsQueryOptions.queryKey, items);
      callbacks.onSuccess?.(items, action);
    },
    onError: callbacks.onError,
  });
}

export function useSendBasketMutation(
  sellerId: string,
  callbacks: MutationCallbacks<Proposal, "meetup" | "shipping"> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (delivery: "meetup" | "shipping") =>
      unwrap(await api.baskets(sellerId).send.post<Proposal>({ delivery })),
    onSuccess: (proposal, delivery) => {
      void queryClient.invalidateQueries({ queryKey: basketsQueryOptions.queryKey });
      void queryClient.invalidateQueries({ queryKey: ["board", "proposals"] });
      callbacks.onSuccess?.(proposal, delivery);
    },
    onError: callbacks.onError,
  });
}

// ---------------------------------------------------------------------------------------
// The sale of an offer: its reads (sale, history, the seller's claims, suggested ends) and
// its writes (claims, bids, a buyer's steps on a claim, the seller's steps on the sale).

export type ClaimAnswer = Revived<typeof claimAnswer>;
export type SaleHistory = Revived<typeof saleHistoryPage>["items"];
export type SellerSale = Revived<typeof sellerSaleAnswer>;

/** A suggested end changes with the hour; one read per hour is plenty. */
const SUGGESTED_END_STALE_MS = 3_600_000;
export const HISTORY_LIMIT = 50;

export const saleKeys = {
  suggestedEnd: (from: string) => ["sale-formats", "suggested-end", from] as const,
};

export function saleQueryOptions(offerId: string) {
  return queryOptions({
    queryKey: offerKeys.sale(offerId),
    queryFn: async () => unwrap(await api.offers(offerId).sale.get<{ sale: Sale }>()).sale,
  });
}

export function saleHistoryQueryOptions(offerId: string, order: "desc" | "asc" = "desc") {
  return queryOptions({
    queryKey: [...offerKeys.history(offerId), order] as const,
    queryFn: async () =>
      unwrap(await api.offers(offerId).history.get<{ items: SaleHistory }>({ query: { limit: HISTORY_LIMIT, order } }))
        .items,
  });
}

export function sellerSaleQueryOptions(offerId: string) {
  return queryOptions({
    queryKey: offerKeys.saleSeller(offerId),
    queryFn: async () => unwrap(await api.offers(offerId).sale.seller.get<SellerSale>()),
  });
}

/** The suggested end of a sale starting at `from` (an ISO hour, so that the key stays put). */
export function suggestedEndQueryOptions(from: string) {
  return queryOptions({
    queryKey: saleKeys.suggestedEnd(from),
    queryFn: async () =>
      unwrap(await api["sale-formats"]["suggested-end"].get<{ endsAt: Date | string }>({ query: { from } })).endsAt,
    staleTime: SUGGESTED_END_STALE_MS,
  });
}

/** After a sale write: the offer, the board lists, one's offers, deals and notifications. */
function refreshAfterSale(queryClient: QueryClient, offerId: string) {
  void queryClient.invalidateQueries({ queryKey: offerKeys.detail(offerId) });
  void queryClient.invalidateQueries({ queryKey: offerKeys.lists });
  void queryClient.invalidateQueries({ queryKey: offerKeys.mineAll });
  void queryClient.invalidateQueries({ queryKey: offerKeys.deals });
  void queryClient.invalidateQueries({ queryKey: ["notifications"] });
}

export type SaleStep =
  | { kind: "claim"; body: { quantity: number; queueForRest: boolean } | { tier: string } }
  | { kind: "bid"; body: { amount: number } | { buyNow: true } };

/**
 * A claim or a bid. Every attempt carries a new idempotency key: a repeated press after a
 * network failure is a new attempt, judged against the sale as it is then.
 */
export function useSaleStepMutation(offerId: string, callbacks: MutationCallbacks<ClaimAnswer, SaleStep> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (step: SaleStep) => {
      const headers = { "idempotency-key": idempotencyKey() };
      const target = api.offers(offerId);
      const answer =
        step.kind === "claim"
          ? await target.claim.post<ClaimAnswer>(step.body, { headers })
          : await target.bid.post<ClaimAnswer>(step.body, { headers });
      return unwrap(answer);
    },
    onSuccess: (answer, step) => {
      queryClient.setQueryData(offerKeys.sale(offerId), answer.sale);
      refreshAfterSale(queryClient, offerId);
      callbacks.onSuccess?.(answer, step);
    },
    onError: (error) => {
      refreshAfterSale(queryClient, offerId);
      callbacks.onError?.(error);
    },
  });
}

export type ClaimAction = "withdraw" | "take-turn" | "pass";

/** A buyer's step on one of their claims: leave the line or undo, take or pass a turn. */
export function useClaimActionMutation(
  offerId: string,
  callbacks: MutationCallbacks<ClaimAnswer, { claimId: string; action: ClaimAction }> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async ({ claimId, action }: { claimId: string; action: ClaimAction }) =>
      unwrap(await api.claims(claimId)[action].post<ClaimAnswer>({})),
    onSuccess: (answer, variables) => {
      queryClient.setQueryData(offerKeys.sale(offerId), answer.sale);
      refreshAfterSale(queryClient, offerId);
      callbacks.onSuccess?.(answer, variables);
    },
    onError: (error) => {
      refreshAfterSale(queryClient, offerId);
      callbacks.onError?.(error);
    },
  });
}

export type SellerSaleAction =
  | { kind: "no-payment"; claimId?: string }
  | { kind: "claim-prompt"; value: string | null };

/** The seller's steps on the sale: mark a win unpaid, set the note for buyers. */
export function useSellerSaleMutation(offerId: string, callbacks: MutationCallbacks<unknown, SellerSaleAction> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (action: SellerSaleAction) => {
      const target = api.offers(offerId);
      if (action.kind === "claim-prompt") return unwrap(await target["claim-prompt"].put({ value: action.value }));
      return unwrap(await target["no-payment"].post(action.claimId ? { claimId: action.claimId } : {}));
    },
    onSuccess: (answer, action) => {
      refreshAfterSale(queryClient, offerId);
      callbacks.onSuccess?.(answer, action);
    },
    onError: (error) => {
      refreshAfterSale(queryClient, offerId);
      callbacks.onError?.(error);
    },
  });
}
