// Notices after a change to copies, with "Undo" where the server journalled the change.
import type { QueryClient } from "@tanstack/react-query";
import { toastWithUndo } from "@/lib/undo-toast";
import { m } from "@/paraglide/messages.js";
import { afterInventoryWrite, inventory } from "./api";

export function doneWithUndo(
  queryClient: QueryClient,
  text: string,
  undo: { eventId?: string; batchId?: string; bulk?: boolean },
): void {
  const { eventId, batchId } = undo;
  let run: (() => Promise<unknown>) | null = null;
  if (undo.bulk) {
    if (batchId) run = () => inventory.bulkUndo(batchId);
  } else if (eventId) run = () => inventory.undo(eventId);
  toastWithUndo(text, run, () => afterInventoryWrite(queryClient));
}

/** A message for a refused change to copies. */
export function copyFailure(error: unknown): string {
  const code = (error as { code?: string } | null)?.code;
  if (code === "conflict") return m.mycards_error_reserved();
  if (code === "not_found") return m.mycards_error_gone();
  if (code === "network") return m.mycards_error_network();
  return m.mycards_error_failed();
}
