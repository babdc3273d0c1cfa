import { type QueryClient, useMutation, useQueryClient } from "@tanstack/react-query";
// Writes live in their feature's api module as hooks that own the request and the cache work
// after it; the screen that starts a write only says what it shows when the write ends.

/** What a screen does around a write: clear its error, close a panel, show a notice. */
export type MutationCallbacks<TData, TVariables = void> = {
  onMutate?: (variables: TVariables) => void;
  onSuccess?: (data: TData, variables: TVariables) => unknown;
  onError?: (error: Error) => void;
};

/**
 * A write as a hook: runs `run`, tells the screen through `callbacks`, then does the cache
 * work `after` it (refreshing the families the write touched).
 */
export function useWrite<TVariables, TData>(
  run: (variables: TVariables) => Promise<TData>,
  after: (queryClient: QueryClient) => Promise<unknown>,
  callbacks: MutationCallbacks<TData, TVariables> = {},
) {
  const queryClient = useQueryClient();
  return useMutation({
    mutationFn: run,
    onMutate: callbacks.onMutate,
    onSuccess: async (data, variables) => {
      await callbacks.onSuccess?.(data, variables);
      await after(queryClient);
    },
    onError: callbacks.onError,
  });
}
