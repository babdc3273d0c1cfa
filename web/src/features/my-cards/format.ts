// Texts of "My cards": names of codes, lot summaries and values in the user's currency.
import { m } from "@/paraglide/messages.js";
import type { Copy } from "./api";

export const variantName = (variant: string): string => variant.split(":").join(" · ");

/** What sets one lot apart from another lot of the same card. */
export function lotSummary(
  copy: Pick<Copy, "condition" | "language" | "variant" | "grader" | "grade" | "sealedCondition">,
): string {
  return [
    copy.sealedCondition ?? copy.condition,
    copy.language.toUpperCase(),
    variantName(copy.variant),
    copy.grader ? `${copy.grader} ${copy.grade ?? ""}`.trim() : null,
  ]
    .filter(Boolean)
    .join(" · ");
}

export const disposalName = (kind: string): string =>
  (
    ({
      sold: m.mycards_dispose_sold,
      traded: m.mycards_dispose_traded,
      gifted: m.mycards_dispose_gifted,
      lost: m.mycards_dispose_lost,
      other: m.mycards_dispose_other,
    }) as Record<string, () => string>
  )[kind]?.() ?? kind;

export const sortName = (sort: string): string =>
  (
    ({
      added: m.mycards_sort_added,
      name: m.mycards_sort_name,
      value: m.mycards_sort_value,
      set: m.mycards_sort_set,
      quantity: m.mycards_sort_quantity,
    }) as Record<string, () => string>
  )[sort]?.() ?? sort;

export { usdValue } from "@/lib/money";
