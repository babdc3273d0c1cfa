// The offline banner of the signed-in shell (app only). It stays out of the way while the
// device is online with nothing to sync.
import { useSyncExternalStore } from "react";
import { Button } from "@/components/ui";
import { isApp } from "@/lib/native/platform";
import { pageOffline, type ConflictReason, type OfflineSnapshot } from "@/lib/offline";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { useOfflineSync } from "./offline-sync";

type BannerState = Pick<ReturnType<typeof pageOffline>, "subscribe" | "getSnapshot" | "dismissConflicts">;

export type BannerContent = {
  tone: "sync" | "offline" | "pending" | "conflicts";
  headline: string | null;
  pendingLine: string | null;
  conflicts: { title: string; lines: string[] } | null;
};

const REASONS: Record<ConflictReason, () => string> = {
  not_owned: m.offline_reason_not_owned,
  gone: m.offline_reason_gone,
  rejected: m.offline_reason_rejected,
};

function formatSavedAt(savedAt: number): string {
  return new Intl.DateTimeFormat(getLocale(), { dateStyle: "medium", timeStyle: "short" }).format(new Date(savedAt));
}

/** What the banner says, or null when it should not show at all. */
export function bannerContent(
  s: OfflineSnapshot,
  deviceOnline: boolean,
  formatTime: (ms: number) => string = formatSavedAt,
): BannerContent | null {
  if (deviceOnline && !s.offline && s.pending === 0 && s.conflicts.length === 0 && !s.syncing) return null;
  let headline: string | null = null;
  let tone: BannerContent["tone"] = "pending";
  if (s.syncing) {
    headline = m.offline_syncing();
    tone = "sync";
  } else if (s.offline && s.savedAt !== null) {
    headline = m.offline_saved_from({ time: formatTime(s.savedAt) });
    tone = "offline";
  } else if (!deviceOnline) {
    headline = m.offline_device();
    tone = "offline";
  } else if (s.pending > 0) {
    headline = m.offline_back_soon();
  }
  const conflicts = s.conflicts.length
    ? {
        title: m.offline_conflicts({ count: String(s.conflicts.length) }),
        lines: s.conflicts.map(
          (c) => `${c.op.kind === "add" ? "+1" : "−1"} ${c.op.label ?? c.op.itemId}: ${REASONS[c.reason]()}`,
        ),
      }
    : null;
  // Conflicts alone need no coloured band around their own box.
  if (headline === null && s.pending === 0) tone = "conflicts";
  return {
    tone,
    headline,
    pendingLine: s.pending > 0 ? m.offline_pending({ count: String(s.pending) }) : null,
    conflicts,
  };
}

function useDeviceOnline(): boolean {
  return useSyncExternalStore(
    (l) => {
      window.addEventListener("online", l);
      window.addEventListener("offline", l);
      return () => {
        window.removeEventListener("online", l);
        window.removeEventListener("offline", l);
      };
    },
    () => navigator.onLine !== false,
  );
}

const TONES = {
  sync: "border-sky-200 bg-sky-50 text-sky-900 dark:border-sky-900 dark:bg-sky-950 dark:text-sky-100",
  offline: "border-zinc-300 bg-zinc-100 text-zinc-900 dark:border-zinc-700 dark:bg-zinc-800 dark:text-zinc-100",
  pending: "border-amber-200 bg-amber-50 text-amber-950 dark:border-amber-900 dark:bg-amber-950 dark:text-amber-100",
  conflicts: "border-zinc-200 bg-white dark:border-zinc-800 dark:bg-zinc-950",
};

export function OfflineBanner() {
  if (!isApp()) return null;
  return <AppOfflineBanner />;
}

function AppOfflineBanner() {
  const offline = pageOffline();
  useOfflineSync(offline);
  return <BannerView state={offline} />;
}

export function BannerView({ state }: { state: BannerState }) {
  const snapshot = useSyncExternalStore(state.subscribe, state.getSnapshot);
  const online = useDeviceOnline();
  const content = bannerContent(snapshot, online);
  if (!content) return null;
  return (
    <div
      role="status"
      data-testid="offline-banner"
      // It stays in view under the header while the screen scrolls: a change made far down a
      // grid must still show that it waits to sync.
      className={`sticky top-14 z-20 border-b px-4 py-2 text-sm sm:px-6 ${TONES[content.tone]}`}
    >
      {content.headline ? <p className="font-medium">{content.headline}</p> : null}
      {content.pendingLine ? <p className="opacity-80">{content.pendingLine}</p> : null}
      {content.conflicts ? (
        <div
          role="alert"
          className={`${content.tone === "conflicts" ? "" : "mt-2 "}flex flex-col gap-1 rounded-lg border border-red-200 bg-red-50 p-2 text-red-900 dark:border-red-900 dark:bg-red-950 dark:text-red-100`}
        >
          <p className="font-medium">{content.conflicts.title}</p>
          <ul className="max-h-32 list-inside list-disc overflow-y-auto">
            {content.conflicts.lines.map((line, i) => (
              // biome-ignore lint/suspicious/noArrayIndexKey: the conflict lines are texts that may repeat and never reorder
              <li key={i}>{line}</li>
            ))}
          </ul>
          <div>
            <Button variant="secondary" onClick={() => state.dismissConflicts()}>
              {m.offline_dismiss()}
            </Button>
          </div>
        </div>
      ) : null}
    </div>
  );
}
