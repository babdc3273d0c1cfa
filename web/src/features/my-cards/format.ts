// Texts of "My cards": names of codes and values in the user's currency.
import { m } from "@/paraglide/messages.js";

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
