// The notice after a change the server journalled, with "Undo" in it. Every change to copies
// ends this way, wherever it was made.
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";

/**
 * Shows `text` with an Undo action when `undo` is given. Undoing says whether it worked (the
 * journal refuses once the copy changed again; saying so beats a silent failure), then `after`
 * lets the screens fetch again.
 */
export function toastWithUndo(text: string, undo: (() => Promise<unknown>) | null, after: () => Promise<void>): void {
  const run = async () => {
    try {
      await undo?.();
      toast(m.mycards_undone());
    } catch {
      toast(m.mycards_undo_failed(), "error");
    }
    await after();
  };
  toast(text, "info", undo ? { label: m.mycards_undo(), run: () => void run() } : undefined);
}
