// The plus and minus of a card on the grids and the card page: one copy added or removed at
// a press. In the app a press made offline waits in the queue and syncs later.
import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "@/components/ui/toast";
import type { QuickChange, QuickChangeError } from "@/lib/offline";
import { loadOffline } from "@/lib/offline/lazy";
import { m } from "@/paraglide/messages.js";

const REASONS: Record<QuickChangeError["reason"], () => string> = {
  not_owned: m.offline_reason_not_owned,
  gone: m.offline_reason_gone,
  rejected: m.offline_quick_failed,
  offline: m.offline_quick_network,
};

export function quickChangeErrorText(error: unknown): string {
  const reason = (error as Partial<QuickChangeError> | null)?.reason;
  return reason && Object.hasOwn(REASONS, reason) ? REASONS[reason]() : m.offline_quick_failed();
}

const BUTTON =
  "inline-flex size-8 items-center justify-center rounded-full border border-zinc-300 bg-white text-lg font-bold leading-none text-zinc-800 transition hover:border-amber-500 hover:text-amber-700 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 disabled:opacity-50 dark:border-zinc-700 dark:bg-zinc-900 dark:text-zinc-100 dark:hover:text-amber-300";

export function QuickCopyButtons({
  itemId,
  name,
  variant = "normal",
  binderId,
  canRemove = true,
  className = "",
}: {
  itemId: string;
  name: string;
  variant?: string;
  binderId?: string;
  canRemove?: boolean;
  className?: string;
}) {
  const queryClient = useQueryClient();
  const [busy, setBusy] = useState(false);
  const press = async (kind: QuickChange["kind"]) => {
    setBusy(true);
    try {
      const { quickChange, refreshAfterCopyChange } = await loadOffline();
      const outcome = await quickChange({ kind, itemId, variant, label: name, ...(binderId ? { binderId } : {}) });
      if (outcome === "queued") toast(m.offline_quick_queued());
      else {
        toast(kind === "add" ? m.offline_quick_added({ name }) : m.offline_quick_removed({ name }));
        refreshAfterCopyChange(queryClient);
      }
    } catch (error) {
      toast(quickChangeErrorText(error), "error");
    } finally {
      setBusy(false);
    }
  };
  const buttons = [
    { kind: "remove" as const, glyph: "−", label: m.offline_quick_remove({ name }) },
    { kind: "add" as const, glyph: "+", label: m.offline_quick_add({ name }) },
  ].filter((b) => canRemove || b.kind === "add");
  return (
    <div className={`flex items-center gap-2 ${className}`} data-testid="quick-copy-buttons">
      {buttons.map((b) => (
        <button
          key={b.kind}
          type="button"
          className={BUTTON}
          disabled={busy}
          aria-label={b.label}
          title={b.label}
          onClick={() => void press(b.kind)}
        >
          {b.glyph}
        </button>
      ))}
    </div>
  );
}
