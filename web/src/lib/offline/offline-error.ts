// Whether a failure means "no network" rather than "the server said no": the first keeps a
// change queued, the second makes it a conflict.
const OFFLINE_MESSAGE = /failed to fetch|load failed|network request failed|offline|network ?error/i;

export function isOfflineError(error: unknown): boolean {
  if (error instanceof TypeError) return true;
  if (!error || typeof error !== "object") return false;
  const { name, message, code } = error as { name?: unknown; message?: unknown; code?: unknown };
  if (name === "NetworkError" || name === "TimeoutError") return true;
  // The API client's result for a request that got no answer at all.
  if (name === "ApiError" && code === "network") return true;
  return typeof message === "string" && OFFLINE_MESSAGE.test(message);
}
