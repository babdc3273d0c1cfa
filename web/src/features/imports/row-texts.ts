// How an import row's state reads: its status badge and the reason a row needs a look.
import type { ImportRowStatus } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";

const STATUS_NAMES: Record<ImportRowStatus, () => string> = {
  matched: m.import_status_matched,
  check: m.import_status_check,
  unmatched: m.import_status_unmatched,
  error: m.import_status_error,
  skipped: m.import_status_skipped,
};

export const statusName = (status: ImportRowStatus) => STATUS_NAMES[status]();

export const STATUS_STYLES: Record<ImportRowStatus, string> = {
  matched: "bg-emerald-100 text-emerald-900 dark:bg-emerald-900/40 dark:text-emerald-200",
  check: "bg-amber-100 text-amber-900 dark:bg-amber-900/40 dark:text-amber-200",
  unmatched: "bg-red-100 text-red-900 dark:bg-red-900/40 dark:text-red-200",
  error: "bg-red-100 text-red-900 dark:bg-red-900/40 dark:text-red-200",
  skipped: "bg-zinc-100 text-zinc-700 dark:bg-zinc-800 dark:text-zinc-300",
};

export const MESSAGE_TEXTS: Record<string, () => string> = {
  no_match: m.import_msg_no_match,
  no_name: m.import_msg_no_name,
  unknown_set: m.import_msg_unknown_set,
  ambiguous: m.import_msg_ambiguous,
  name_differs: m.import_msg_name_differs,
  number_differs: m.import_msg_number_differs,
  several_printings: m.import_msg_several_printings,
  set_not_found: m.import_msg_set_not_found,
  bad_quantity: m.import_msg_bad_quantity,
  bad_price: m.import_msg_bad_price,
  unknown_condition: m.import_msg_unknown_condition,
  unknown_language: m.import_msg_unknown_language,
  unknown_variant: m.import_msg_unknown_variant,
};
