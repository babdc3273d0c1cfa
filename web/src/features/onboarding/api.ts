// The writes of the first-run prompts.
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { api, unwrap } from "@/lib/api/client";
import type { MutationCallbacks } from "@/lib/api/mutation";
import { sessionQueryOptions } from "@/features/session";

/** Records the user's date of birth; the session holds the profile, so it is read again. */
export function useDateOfBirthMutation(callbacks: MutationCallbacks<unknown, string> = {}) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: async (dateOfBirth: string) => unwrap(await api.me["date-of-birth"].put({ dateOfBirth })),
    onSuccess: () => queryClient.invalidateQueries({ queryKey: sessionQueryOptions.queryKey }),
    onError: callbacks.onError,
  });
}
