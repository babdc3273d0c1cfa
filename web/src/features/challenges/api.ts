// Collecting challenges: the list, one challenge with its cards, the sources to start one from,
// the friends to invite, and the writes with the cache work after them.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import type {
  ChallengeInput,
  challengeDetail,
  challengeFriends,
  challengeList,
  challengeSources,
} from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";

export type ChallengeSummary = Revived<typeof challengeList>["items"][number];
export type ChallengeDetail = Revived<typeof challengeDetail>;
export type ChallengeSources = Revived<typeof challengeSources>;
export type ChallengeFriend = Revived<typeof challengeFriends>["items"][number];

export const challengeKeys = {
  all: ["challenges"] as const,
  list: ["challenges", "list"] as const,
  detail: (id: string) => ["challenges", "detail", id] as const,
  friends: (id: string) => ["challenges", "friends", id] as const,
  sources: ["challenges", "sources"] as const,
};

export const challengesQueryOptions = queryOptions({
  queryKey: challengeKeys.list,
  queryFn: async () => unwrap(await api.challenges.get<Revived<typeof challengeList>>()).items,
});

export function challengeQueryOptions(id: string) {
  return queryOptions({
    queryKey: challengeKeys.detail(id),
    queryFn: async () => unwrap(await api.challenges(id).get<ChallengeDetail>()),
  });
}

export function challengeFriendsQueryOptions(id: string) {
  return queryOptions({
    queryKey: challengeKeys.friends(id),
    queryFn: async () => unwrap(await api.challenges(id).friends.get<Revived<typeof challengeFriends>>()).items,
  });
}

export const challengeSourcesQueryOptions = queryOptions({
  queryKey: challengeKeys.sources,
  queryFn: async () => unwrap(await api.challenges.sources.get<ChallengeSources>()),
  staleTime: 5 * 60_000,
});

const afterChallengeWrite = (queryClient: QueryClient) =>
  queryClient.invalidateQueries({ queryKey: challengeKeys.all });

export function useCreateChallengeMutation(callbacks: MutationCallbacks<ChallengeDetail, ChallengeInput> = {}) {
  return useWrite(
    async (input: ChallengeInput) => unwrap(await api.challenges.post<ChallengeDetail>(input)),
    afterChallengeWrite,
    callbacks,
  );
}

export function useRespondMutation(id: string, callbacks: MutationCallbacks<unknown, boolean> = {}) {
  return useWrite(
    async (accept: boolean) => unwrap(await api.challenges(id).respond.post({ accept })),
    afterChallengeWrite,
    callbacks,
  );
}

export function useInviteMutation(id: string, callbacks: MutationCallbacks<ChallengeDetail, string[]> = {}) {
  return useWrite(
    async (usernames: string[]) => unwrap(await api.challenges(id).invite.post<ChallengeDetail>({ usernames })),
    afterChallengeWrite,
    callbacks,
  );
}

/** The owner deletes the challenge; a member leaves it. */
export function useLeaveMutation(id: string, callbacks: MutationCallbacks<unknown, void> = {}) {
  return useWrite(async () => unwrap(await api.challenges(id).delete()), afterChallengeWrite, callbacks);
}
