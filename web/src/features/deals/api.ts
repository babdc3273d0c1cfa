// Deals: the one place for their reads and writes. Every step answers with the deal as it is
// now; after a step the deal, the board, the requests, the chat and the collection are read
// again, since a step may have moved cards or closed an offer.
import {
  infiniteQueryOptions,
  type QueryClient,
  queryOptions,
  useMutation,
  useQueryClient,
} from "@tanstack/react-query";
import type {
  combineCandidates,
  DEAL_LIST_TABS,
  dealDetail,
  dealList,
  dealRecord,
  handoverCode,
  ratingRecord,
  userRatings,
} from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import type { MutationCallbacks } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";

export type Deal = Revived<typeof dealRecord>;
export type DealDetail = Revived<typeof dealDetail>;
export type DealEvent = DealDetail["events"][number];
export type DealListTab = (typeof DEAL_LIST_TABS)[number];
export type HandoverCode = Revived<typeof handoverCode>;
export type Rating = Revived<typeof ratingRecord>;

export const dealKeys = {
  all: ["deals"] as const,
  list: (tab: DealListTab) => ["deals", "list", tab] as const,
  detail: (id: string) => ["deals", "detail", id] as const,
  combine: (id: string) => ["deals", "detail", id, "combine"] as const,
  feeSuggestions: (id: string) => ["deals", "detail", id, "fee-suggestions"] as const,
  ratings: (username: string) => ["deals", "ratings", username] as const,
};

/** Any other tab in an old link means the open deals. */
export const dealListTab = (tab: unknown): DealListTab => (tab === "completed" || tab === "cancelled" ? tab : "open");

export function dealListQueryOptions(tab: DealListTab) {
  return infiniteQueryOptions({
    queryKey: dealKeys.list(tab),
    queryFn: async ({ pageParam }) =>
      unwrap(await api.me.deals.get<Revived<typeof dealList>>({ query: { tab, cursor: pageParam } })),
    initialPageParam: undefined as string | undefined,
    getNextPageParam: (last) => last.nextCursor ?? undefined,
  });
}

export function dealQueryOptions(id: string) {
  return queryOptions({
    queryKey: dealKeys.detail(id),
    queryFn: async () => unwrap(await api.deals(id).get<DealDetail>()),
  });
}

export function combineCandidatesQueryOptions(id: string) {
  return queryOptions({
    queryKey: dealKeys.combine(id),
    queryFn: async () => unwrap(await api.deals(id).combine.get<Revived<typeof combineCandidates>>()).items,
  });
}

export function feeSuggestionsQueryOptions(id: string) {
  return queryOptions({
    queryKey: dealKeys.feeSuggestions(id),
    queryFn: async () =>
      unwrap(
        await api.deals(id)["shipping-fee"].suggestions.get<{
          items: Array<{ courier: string | null; fee: number; otherRegion: boolean }>;
        }>(),
      ).items,
  });
}

export function userRatingsQueryOptions(username: string) {
  return queryOptions({
    queryKey: dealKeys.ratings(username),
    queryFn: async () => unwrap(await api.users(username).ratings.get<Revived<typeof userRatings>>()),
  });
}

/** Everything a deal step may have changed. */
function refreshAfterStep(queryClient: QueryClient, deal?: Deal) {
  if (deal) queryClient.setQueryData<DealDetail>(dealKeys.detail(deal.id), (old) => (old ? { ...old, deal } : old));
  for (const queryKey of [dealKeys.all, ["board"], ["conversations"], ["inventory"], ["me", "strikes"]])
    void queryClient.invalidateQueries({ queryKey });
}

/** A step's request: the path under /v1/deals/{id} (or a full path from /v1) and its body. */
export interface DealStep {
  path: string[];
  body?: unknown;
  method?: "post" | "patch" | "delete";
  /** The step's path starts at /v1 instead of the deal. */
  root?: boolean;
  /** What the user reads when it worked, instead of the deal's status. */
  notice?: string;
}

async function sendStep(dealId: string, step: DealStep): Promise<unknown> {
  let node = step.root ? api : api.deals(dealId);
  for (const segment of step.path) node = node(segment);
  const method = step.method ?? "post";
  return unwrap(await node[method](step.method === "delete" ? undefined : (step.body ?? {})));
}

/** Any step of a deal; the answer is the deal as it is now (a rating edit answers the rating). */
export function useDealStepMutation(dealId: string, callbacks: MutationCallbacks<unknown, DealStep> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: (step: DealStep) => sendStep(dealId, step),
    onMutate: callbacks.onMutate,
    onSuccess: async (answer, step) => {
      const deal = answer && typeof answer === "object" && "actions" in answer ? (answer as Deal) : undefined;
      await callbacks.onSuccess?.(answer, step);
      refreshAfterStep(queryClient, deal);
    },
    onError: callbacks.onError,
  });
}

/** A fresh handover code for the buyer to show. */
export async function fetchHandoverCode(dealId: string): Promise<HandoverCode> {
  return unwrap(await api.deals(dealId).qr.post<HandoverCode>({}));
}
