// Grading submissions: the list, sending a card, moving it along, and recording the result,
// under the `grading` family of the data cache.
import { queryOptions, type QueryClient } from "@tanstack/react-query";
import type { gradingSubmission, gradingSubmissionList, lots, ownedCardPage } from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import { type MutationCallbacks, useWrite } from "@/lib/api/mutation";
import type { Revived } from "@/lib/api/revived";
import { refreshAfterCopyChange } from "@/lib/offline";

export type Submission = Revived<typeof gradingSubmission>;
export type NewSubmission = { copyId: string; company: string; cost?: number; serviceLevel?: string };
export type SubmissionChange = { status?: Submission["status"]; tracking?: string };
export type SubmissionResult =
  | { grade: number; certNumber?: string }
  | { refused: "altered" | "authenticity" | "below_minimum" | "other" };

export const gradingKeys = {
  all: ["grading"] as const,
  submissions: ["grading", "submissions"] as const,
  ownCards: (q: string) => ["inventory", "cards", "grading", q] as const,
  lots: (itemId: string) => ["inventory", "lots", itemId] as const,
};

export const submissionsQueryOptions = queryOptions({
  queryKey: gradingKeys.submissions,
  queryFn: async () => unwrap(await api.grading.submissions.get<Revived<typeof gradingSubmissionList>>()).items,
});

/** The user's raw cards whose name contains the text, to choose one to send. */
export function ownCardsQueryOptions(q: string) {
  return queryOptions({
    queryKey: gradingKeys.ownCards(q),
    queryFn: async () =>
      unwrap(
        await api.inventory.cards.get<Revived<typeof ownedCardPage>>({
          query: { q, kind: "card", graded: "false", limit: 10 },
        }),
      ).items,
    enabled: q.trim().length >= 2,
  });
}

export function lotsQueryOptions(itemId: string) {
  return queryOptions({
    queryKey: gradingKeys.lots(itemId),
    queryFn: async () => unwrap(await api.inventory.items(itemId).lots.get<Revived<typeof lots>>()).items,
  });
}

async function refresh(queryClient: QueryClient) {
  refreshAfterCopyChange(queryClient);
  await queryClient.invalidateQueries({ queryKey: gradingKeys.all });
}

export function useSendForGrading(callbacks?: MutationCallbacks<Submission, NewSubmission>) {
  return useWrite(
    async (body: NewSubmission) => unwrap(await api.grading.submissions.post<Submission>(body)),
    refresh,
    callbacks,
  );
}

export function useChangeSubmission(
  callbacks?: MutationCallbacks<Submission, { id: string; change: SubmissionChange }>,
) {
  return useWrite(
    async ({ id, change }: { id: string; change: SubmissionChange }) =>
      unwrap(await api.grading.submissions(id).patch<Submission>(change)),
    refresh,
    callbacks,
  );
}

export function useRecordResult(callbacks?: MutationCallbacks<Submission, { id: string; result: SubmissionResult }>) {
  return useWrite(
    async ({ id, result }: { id: string; result: SubmissionResult }) =>
      unwrap(await api.grading.submissions(id).results.post<Submission>(result)),
    refresh,
    callbacks,
  );
}
