// Amounts of money as the user reads them.
import { getLocale } from "@/paraglide/runtime.js";

export function formatMoney(amount: number, currency: string, locale: string = getLocale()): string {
  try {
    return new Intl.NumberFormat(locale, { style: "currency", currency }).format(amount);
  } catch {
    // A currency code the runtime does not know still reads as amount and code.
    return `${amount.toFixed(2)} ${currency}`;
  }
}
