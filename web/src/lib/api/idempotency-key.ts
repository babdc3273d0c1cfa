/**
 * A key for a write the server applies once however often it arrives: a retry after a lost
 * answer must not add or remove a second time. A random UUID, or "k-", the time in
 * milliseconds, "-" and random base-36 text where UUIDs are unavailable.
 */
export function idempotencyKey(): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  return `k-${Date.now()}-${Math.random().toString(36).slice(2)}`;
}
