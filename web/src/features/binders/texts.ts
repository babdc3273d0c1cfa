// The words of the binder screens that depend on an answer: error codes and fill results.
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import type { FillResult } from "./api";

const ERRORS: Record<string, () => string> = {
  slot_occupied: () => m.binders_error_slot_occupied(),
  slot_out_of_range: () => m.binders_error_slot_out_of_range(),
  copy_all_placed: () => m.binders_error_copy_all_placed(),
  wrong_card: () => m.binders_error_wrong_card(),
  special_binder: () => m.binders_error_special(),
  rule_incomplete: () => m.binders_error_rule_incomplete(),
  limit_reached: () => m.binders_error_limit(),
  not_found: () => m.binders_error_not_found(),
};

export function binderErrorText(error: unknown): string {
  const code = error instanceof ApiError ? error.code : "";
  return (ERRORS[code] ?? (() => m.binders_error_generic()))();
}

/** "Planned 12 cards", then a line for what was already planned and one for what did not fit. */
export function fillResultLines(result: FillResult): string[] {
  const lines = [m.binders_fill_added({ count: result.added })];
  if (result.skippedPlanned) lines.push(m.binders_fill_skipped_planned({ count: result.skippedPlanned }));
  if (result.skippedNoSpace) lines.push(m.binders_fill_skipped_full({ count: result.skippedNoSpace }));
  return lines;
}
