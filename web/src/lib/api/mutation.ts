// Writes live in their feature's api module as hooks that own the request and the cache work
// after it; the screen that starts a write only says what it shows when the write ends.

/** What a screen does around a write: clear its error, close a panel, show a notice. */
export type MutationCallbacks<TData, TVariables = void> = {
  onMutate?: (variables: TVariables) => void;
  onSuccess?: (data: TData, variables: TVariables) => unknown;
  onError?: (error: Error) => void;
};
