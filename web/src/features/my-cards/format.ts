// Texts of "My cards": names of codes and values in the user's currency.
import { displayPrice, type PriceRecord, type Rates } from "@quorvel/domain";
import { formatMoney } from "@/lib/money";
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

/**
 * A sum in US dollars shown by the display-price rule, as if it were one item's price. Sums
 * carry no European market price, so they convert from dollars.
 */
export function usdValue(usd: number | null, currency: string, rates: Rates): string | null {
  if (usd === null) return null;
  const record: PriceRecord = {
    usd,
    source: "sum",
    basis: "market",
    flags: { estimatedFromCardmarket: false, allLanguages: false },
  };
  const shown = displayPrice(record, currency, rates);
  return shown ? formatMoney(shown.amount, shown.currency) : null;
}

/** One card's value for the copies owned, by the display-price rule of its own price record. */
export function cardValue(
  price: PriceRecord | null | undefined,
  quantity: number,
  currency: string,
  rates: Rates,
): string | null {
  const shown = displayPrice(price, currency, rates);
  return shown ? formatMoney(shown.amount * quantity, shown.currency) : null;
}
