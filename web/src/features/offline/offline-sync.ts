// What keeps the queue moving while a user is signed in to the app: a replay whenever the
// network or the window comes back and every 20 seconds while changes wait, the "Synced"
// notice, and fresh screens after each sync.
import { useEffect, useSyncExternalStore } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "@/components/ui/toast";
import { logToProgram } from "@/lib/native/native-plugin";
import { type Offline, refreshAfterCopyChange } from "@/lib/offline";
import { m } from "@/paraglide/messages.js";

export const FLUSH_INTERVAL_MS = 20_000;

export function useOfflineSync(offline: Offline): void {
  const queryClient = useQueryClient();

  useEffect(() => {
    const flush = () => void offline.flush();
    const onVisible = () => {
      if (document.visibilityState === "visible") flush();
    };
    offline.setOnFlushed(({ applied }) => {
      if (applied === 0) return;
      toast(m.offline_synced({ count: String(applied) }));
      logToProgram(`offline: synced ${applied} changes`);
    });
    window.addEventListener("online", flush);
    document.addEventListener("visibilitychange", onVisible);
    const timer = setInterval(() => {
      if (offline.getSnapshot().pending > 0) flush();
    }, FLUSH_INTERVAL_MS);
    return () => {
      offline.setOnFlushed(null);
      window.removeEventListener("online", flush);
      document.removeEventListener("visibilitychange", onVisible);
      clearInterval(timer);
    };
  }, [offline]);

  const syncedAt = useSyncExternalStore(offline.subscribe, () => offline.getSnapshot().syncedAt);
  useEffect(() => {
    if (syncedAt > 0) refreshAfterCopyChange(queryClient);
  }, [syncedAt, queryClient]);
}
