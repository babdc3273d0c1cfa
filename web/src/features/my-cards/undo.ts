// Notices after a change to copies, with "Undo" where the server journalled the change.
import type { QueryClient } from "@tanstack/react-query";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { afterInventoryWrite, inventory } from "./api";

export function doneWithUndo(
  queryClient: QueryClient,
  text: string,
  undo: { eventId?: string; batchId?: string; bulk?: boolean },
): void {
  const run = async () => {
    try {
      if (undo.bulk && undo.batchId) await inventory.bulkUndo(undo.batchId);
      else if (undo.eventId) await inventory.undo(undo.eventId);
      toast(m.mycards_undone());
    } catch {
      // The journal refuses an undo once the copy changed again; saying so beats a silent failure.
      toast(m.mycards_undo_failed(), "error");
    }
    await afterInventoryWrite(queryClient);
  };
  const canUndo = undo.bulk ? !!undo.batchId : !!undo.eventId;
  toast(text, "info", canUndo ? { label: m.mycards_undo(), run: () => void run() } : undefined);
}

/** A message for a refused change to copies. */
export function copyFailure(error: unknown): string {
  const code = (error as { code?: string } | null)?.code;
  if (code === "conflict") return m.mycards_error_reserved();
  if (code === "not_found") return m.mycards_error_gone();
  if (code === "network") return m.mycards_error_network();
  return m.mycards_error_failed();
}
