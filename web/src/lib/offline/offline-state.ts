// The observable state of the app's offline layer: whether answers are being served from the
// saved copies, the queue of collection changes waiting to sync, and the changes the server
// refused. The offline answer cache and the write queue report into it; the banner reads it.
export type QueuedOp = {
  id: string;
  kind: "add" | "remove";
  itemId: string;
  variant: string;
  createdAt: string;
  binderId?: string;
  label?: string;
};
export type ConflictReason = "not_owned" | "gone" | "rejected";
export type Conflict = { op: QueuedOp; reason: ConflictReason };

export type OfflineSnapshot = {
  offline: boolean;
  savedAt: number | null;
  pending: number;
  syncing: boolean;
  conflicts: Conflict[];
  syncedAt: number;
};

export const INITIAL_SNAPSHOT: OfflineSnapshot = {
  offline: false,
  savedAt: null,
  pending: 0,
  syncing: false,
  conflicts: [],
  syncedAt: 0,
};

export function createOfflineState(initial: OfflineSnapshot = INITIAL_SNAPSHOT) {
  let snapshot = initial;
  const listeners = new Set<() => void>();
  return {
    getSnapshot: () => snapshot,
    subscribe(listener: () => void) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    update(patch: Partial<OfflineSnapshot>) {
      snapshot = { ...snapshot, ...patch };
      for (const l of listeners) l();
    },
    dismissConflicts() {
      if (snapshot.conflicts.length === 0) return;
      snapshot = { ...snapshot, conflicts: [] };
      for (const l of listeners) l();
    },
  };
}

export type OfflineState = ReturnType<typeof createOfflineState>;
