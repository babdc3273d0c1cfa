// The page's offline layer, used only in the app: the fetch handed to the API client, the
// queue the quick add and remove buttons fill, and the state the banner shows.
import type { QueryClient } from "@tanstack/react-query";
import { logToProgram } from "@/lib/native/native-plugin";
import { pageStore } from "./kv-store";
import { createOffline, newOperationId, type Offline } from "./offline";
import type { ConflictReason, QueuedOp } from "./offline-state";
import { runQueuedOp } from "./runner";

export { isOfflineError } from "./offline-error";
export { OFFLINE_HEADER, type FlushOutcome, type Offline } from "./offline";
export type { Conflict, ConflictReason, OfflineSnapshot, OfflineState, QueuedOp } from "./offline-state";

let instance: Offline | null = null;

/** One per page; the runner is the real one so that any part of the page may flush. */
export function pageOffline(): Offline {
  if (!instance) {
    instance = createOffline({ store: pageStore() });
    instance.setRunner(runQueuedOp);
    logTransitions(instance);
  }
  return instance;
}

/** The program's log tells when the app went offline, what waits and how a sync ended. */
function logTransitions(offline: Offline): void {
  let before = offline.getSnapshot();
  offline.subscribe(() => {
    const now = offline.getSnapshot();
    if (now.savedAt !== null && now.savedAt !== before.savedAt)
      logToProgram(`offline: showing saved data from ${new Date(now.savedAt).toISOString()}`);
    if (now.pending !== before.pending) logToProgram(`offline: ${now.pending} changes waiting to sync`);
    if (now.syncedAt !== before.syncedAt) {
      const reasons = now.conflicts.map((c) => `${c.op.kind} ${c.op.itemId}: ${c.reason}`).join(", ");
      logToProgram(`offline: sync ended, ${now.pending} waiting, conflicts: ${reasons || "none"}`);
    }
    before = now;
  });
}

/** The families a change of one copy can alter; their screens refetch after it. */
export const FAMILIES_CHANGED_BY_COPIES = ["inventory", "portfolio", "sets", "collections", "binders", "dashboard"];

export function refreshAfterCopyChange(queryClient: QueryClient): void {
  for (const family of FAMILIES_CHANGED_BY_COPIES) void queryClient.invalidateQueries({ queryKey: [family] });
}

export type QuickChange = Pick<QueuedOp, "kind" | "itemId" | "variant" | "binderId" | "label">;

/**
 * A plus or minus press. While the app is offline the change is queued at once; otherwise it
 * goes to the server with the same id it would have had in the queue, and is queued when the
 * request finds no network. Other failures reach the caller.
 */
export async function quickChange(
  change: QuickChange,
  offline: Offline = pageOffline(),
  run = runQueuedOp,
): Promise<"applied" | "queued"> {
  const op = { ...change, id: newOperationId() };
  if (offline.shouldQueue()) {
    await offline.enqueue(op);
    return "queued";
  }
  const outcome = await run({ ...op, createdAt: new Date().toISOString() });
  if (outcome === "applied") return "applied";
  // Without a signed-in user of the app there is no queue to wait in.
  if (outcome === "offline" && offline.user() !== null) {
    await offline.enqueue(op);
    return "queued";
  }
  throw new QuickChangeError(outcome);
}

export class QuickChangeError extends Error {
  constructor(readonly reason: ConflictReason | "offline") {
    super(reason);
    this.name = "QuickChangeError";
  }
}
