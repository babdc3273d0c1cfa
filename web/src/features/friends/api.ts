// Friends, public profiles, profile codes and shared links: the reads with their query keys
// and the writes with the cache work after them.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import type {
  friendList,
  friendRequestList,
  friendshipAnswer,
  profileCodeAnswer,
  profileCodeLookup,
  publicProfile,
  shareList,
  shareRecord,
  sharedView,
  tradeCardList,
  UserSuggestQuery,
  userSuggestionList,
} from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";

export type Friend = Revived<typeof friendList>["items"][number];
export type FriendRequest = Revived<typeof friendRequestList>["items"][number];
export type Suggestion = Revived<typeof userSuggestionList>["items"][number];
export type PublicProfile = Revived<typeof publicProfile>;
export type PublicCard = Revived<typeof tradeCardList>["items"][number];
export type SharedView = Revived<typeof sharedView>;
export type Share = Revived<typeof shareRecord>;
export type Relation = Revived<typeof friendshipAnswer>["relation"];

export const friendKeys = {
  all: ["friends"] as const,
  list: ["friends", "list"] as const,
  /** The navigation counters refresh this key when a request arrives. */
  requests: ["friends", "requests"] as const,
  suggestions: (query: UserSuggestQuery) => ["users", "suggest", query] as const,
  profile: (username: string) => ["users", "profile", username] as const,
  tradeCards: (username: string) => ["users", "trade-cards", username] as const,
  code: ["me", "profile-code"] as const,
  codeLookup: (code: string) => ["profile-codes", code] as const,
  shares: ["me", "shares"] as const,
  shared: (token: string) => ["share", token] as const,
};

export const friendsQueryOptions = queryOptions({
  queryKey: friendKeys.list,
  queryFn: async () => unwrap(await api.friends.get<Revived<typeof friendList>>()).items,
});

export const friendRequestsQueryOptions = queryOptions({
  queryKey: friendKeys.requests,
  queryFn: async () => unwrap(await api.friends.requests.get<Revived<typeof friendRequestList>>()).items,
});

export function suggestionsQueryOptions(query: UserSuggestQuery) {
  return queryOptions({
    queryKey: friendKeys.suggestions(query),
    queryFn: async () =>
      unwrap(await api.users.suggest.get<Revived<typeof userSuggestionList>>({ query: { ...query } })).items,
    staleTime: 60_000,
  });
}

export function profileQueryOptions(username: string) {
  return queryOptions({
    queryKey: friendKeys.profile(username),
    queryFn: async () => unwrap(await api.users(username).get<PublicProfile>()),
  });
}

export const profileCodeQueryOptions = queryOptions({
  queryKey: friendKeys.code,
  queryFn: async () => unwrap(await api.me["profile-code"].get<Revived<typeof profileCodeAnswer>>()),
  staleTime: Number.POSITIVE_INFINITY,
});

export function profileCodeLookupQueryOptions(code: string) {
  return queryOptions({
    queryKey: friendKeys.codeLookup(code),
    queryFn: async () => unwrap(await api["profile-codes"](code).get<Revived<typeof profileCodeLookup>>()),
    retry: false,
  });
}

export const sharesQueryOptions = queryOptions({
  queryKey: friendKeys.shares,
  queryFn: async () => unwrap(await api.me.shares.get<Revived<typeof shareList>>()).items,
});

export function sharedQueryOptions(token: string) {
  return queryOptions({
    queryKey: friendKeys.shared(token),
    queryFn: async () => unwrap(await api.share(token).get<SharedView>()),
    retry: false,
  });
}

// Links already counted in this page load: a screen mounted again is not a new visit.
const countedOpens = new Set<string>();

/** Counts one opening of a shared link per page load; a failure changes nothing the viewer sees. */
export async function countShareOpen(token: string): Promise<void> {
  if (countedOpens.has(token)) return;
  countedOpens.add(token);
  await api.share(token).open.post({});
}

// ---------------------------------------------------------------------------------------
// Writes

/** What changing a friendship touches: the lists, the counters, profiles and suggestions. */
const afterFriendChange = (queryClient: QueryClient) =>
  Promise.all([
    queryClient.invalidateQueries({ queryKey: friendKeys.all }),
    queryClient.invalidateQueries({ queryKey: ["users"] }),
    queryClient.invalidateQueries({ queryKey: ["profile-codes"] }),
  ]);

export type FriendAction = "ask" | "accept" | "decline" | "cancel" | "remove";

/** One change of a friendship with the user of this username. */
export function useFriendActionMutation(
  callbacks: MutationCallbacks<Relation, { action: FriendAction; username: string }> = {},
) {
  return useWrite(
    async ({ action, username }: { action: FriendAction; username: string }) => {
      type Answer = { relation: Relation };
      const answer =
        action === "ask"
          ? await api.friends.requests.post<Answer>({ username })
          : action === "accept"
            ? await api.friends.requests(username).accept.post<Answer>({})
            : action === "decline"
              ? await api.friends.requests(username).decline.post<Answer>({})
              : action === "cancel"
                ? await api.friends.requests(username).delete<Answer>()
                : await api.friends(username).delete<Answer>();
      return unwrap(answer).relation;
    },
    afterFriendChange,
    callbacks,
  );
}

export function useCreateShareMutation(
  callbacks: MutationCallbacks<Share, { targetType: string; targetId?: string }> = {},
) {
  return useWrite(
    async (body: { targetType: string; targetId?: string }) => unwrap(await api.me.shares.post<Share>(body)),
    (queryClient) => queryClient.invalidateQueries({ queryKey: friendKeys.shares }),
    callbacks,
  );
}

export function useRevokeShareMutation(callbacks: MutationCallbacks<unknown, string> = {}) {
  return useWrite(
    async (id: string) => unwrap(await api.me.shares(id).delete()),
    (queryClient) => queryClient.invalidateQueries({ queryKey: friendKeys.shares }),
    callbacks,
  );
}
