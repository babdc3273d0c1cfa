// Amounts of money as the user reads them.
import { displayPrice, fromMinor, type PriceRecord, type Rates } from "@quorvel/domain";
import { getLocale } from "@/paraglide/runtime.js";

export function formatMoney(amount: number, currency: string, locale: string = getLocale()): string {
  try {
    return new Intl.NumberFormat(locale, { style: "currency", currency }).format(amount);
  } catch {
    // A currency code the runtime does not know still reads as amount and code.
    return `${amount.toFixed(2)} ${currency}`;
  }
}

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

/** An amount in whole minor units (centavos, cents, yen) as the user reads it. */
export function formatMinor(minor: number, currency: string, locale: string = getLocale()): string {
  return formatMoney(fromMinor(minor, currency), currency, locale);
}

/** A gain or loss with its sign always shown: "+₱120.00", "−₱35.50". */
export function formatSignedMinor(minor: number, currency: string, locale: string = getLocale()): string {
  const text = formatMinor(Math.abs(minor), currency, locale);
  return minor > 0 ? `+${text}` : minor < 0 ? `−${text}` : text;
}
