import { z } from "zod";
import type { Edition } from "./vocab";

export const CURRENCIES = [
  "PHP",
  "USD",
  "EUR",
  "SGD",
  "JPY",
  "AUD",
  "GBP",
  "CAD",
  "HKD",
  "MYR",
  "CHF",
  "PLN",
  "SEK",
  "NOK",
  "DKK",
  "CZK",
  "HUF",
] as const;
export type Currency = (typeof CURRENCIES)[number];
export const currency = z.enum(CURRENCIES);
/** Any three capital letters: profiles may keep a currency we do not price in yet. */
export const currencyCode = z.string().regex(/^[A-Z]{3}$/, "three capital letters");

/** Currencies whose prices come from the European card market first. */
export const EUROPEAN_MARKET_CURRENCIES: readonly Currency[] = [
  "EUR",
  "GBP",
  "CHF",
  "PLN",
  "SEK",
  "NOK",
  "DKK",
  "CZK",
  "HUF",
];

const EURO_COUNTRIES = [
  "AT",
  "BE",
  "BG",
  "HR",
  "CY",
  "EE",
  "FI",
  "FR",
  "DE",
  "GR",
  "IE",
  "IT",
  "LV",
  "LT",
  "LU",
  "MT",
  "NL",
  "PT",
  "SK",
  "SI",
  "ES",
  "AD",
  "MC",
  "SM",
  "VA",
  "ME",
  "XK",
];
const COUNTRY_CURRENCY: Record<string, Currency> = {
  PH: "PHP",
  US: "USD",
  GB: "GBP",
  SG: "SGD",
  JP: "JPY",
  AU: "AUD",
  CA: "CAD",
  HK: "HKD",
  MY: "MYR",
  CH: "CHF",
  LI: "CHF",
  PL: "PLN",
  SE: "SEK",
  NO: "NOK",
  DK: "DKK",
  CZ: "CZK",
  HU: "HUF",
  ...Object.fromEntries(EURO_COUNTRIES.map((c) => [c, "EUR" as const])),
};

export function currencyForCountry(country: string | null | undefined): Currency | null {
  if (!country) return null;
  return COUNTRY_CURRENCY[country.trim().toUpperCase()] ?? null;
}

/** The currency of a language tag's region (`fil-PH` → PHP), or null without a known region. */
export function currencyForLocale(tag: string): Currency | null {
  const parts = tag.split(/[-_]/);
  const region = parts.slice(1).find((p) => /^[A-Za-z]{2}$/.test(p));
  return currencyForCountry(region);
}

/** Order of currencies in pickers: PHP first in the "ph" edition, else the user's own, then EUR, USD, GBP. */
export function currencyPickerOrder(
  edition: Edition,
  own: string | null | undefined,
  offered: readonly string[] = CURRENCIES,
): string[] {
  const front = edition === "ph" ? ["PHP"] : [own ?? "", "EUR", "USD", "GBP"];
  const ordered: string[] = [];
  for (const c of [...front, ...offered]) {
    if (offered.includes(c) && !ordered.includes(c)) ordered.push(c);
  }
  return ordered;
}

export type Rates = Partial<Record<string, number>>;

export interface PriceRecord {
  usd: number | null;
  source: string;
  basis: string;
  flags: { estimatedFromCardmarket: boolean; allLanguages: boolean };
  cardmarket?: { eur: number | null; allLanguages: boolean } | null;
}

export interface DisplayPrice {
  amount: number;
  currency: string;
  source: string;
  basis: string;
  estimate: boolean;
  allLanguages: boolean;
  nativeAmount: number;
  nativeCurrency: "USD" | "EUR";
}

function rateOf(currencyCode: string, rates: Rates): number | null {
  if (currencyCode === "USD") return 1;
  const rate = rates[currencyCode];
  return typeof rate === "number" && Number.isFinite(rate) && rate > 0 ? rate : null;
}

/** Chooses and converts the price a user sees for an item in the wanted currency. */
export function displayPrice(price: PriceRecord | null | undefined, wanted: string, rates: Rates): DisplayPrice | null {
  if (!price) return null;
  let shown = wanted;
  let rate = rateOf(wanted, rates);
  if (rate === null) {
    shown = "USD";
    rate = 1;
  }
  const eur = price.cardmarket?.eur;
  const eurRate = rateOf("EUR", rates);
  if (
    typeof eur === "number" &&
    (EUROPEAN_MARKET_CURRENCIES as readonly string[]).includes(shown) &&
    (shown === "EUR" || eurRate !== null)
  ) {
    return {
      amount: shown === "EUR" ? eur : (eur / (eurRate as number)) * rate,
      currency: shown,
      source: "cardmarket",
      basis: "trend",
      estimate: false,
      allLanguages: price.cardmarket?.allLanguages ?? false,
      nativeAmount: eur,
      nativeCurrency: "EUR",
    };
  }
  if (price.usd === null || price.usd === undefined) return null;
  const nativeIsEur = price.source === "cardmarket" && typeof eur === "number";
  return {
    amount: price.usd * rate,
    currency: shown,
    source: price.source,
    basis: price.basis,
    estimate: price.flags.estimatedFromCardmarket,
    allLanguages: price.flags.allLanguages,
    nativeAmount: nativeIsEur ? eur : price.usd,
    nativeCurrency: nativeIsEur ? "EUR" : "USD",
  };
}

const digitsOf = new Map<string, number>();

/** The standard number of minor-unit digits of a currency (2 when unknown). */
export function minorDigits(currencyCode: string): number {
  let digits = digitsOf.get(currencyCode);
  if (digits === undefined) {
    try {
      digits =
        new Intl.NumberFormat("en", { style: "currency", currency: currencyCode }).resolvedOptions()
          .maximumFractionDigits ?? 2;
    } catch {
      digits = 2;
    }
    // Sums over thousands of copies ask for the same few currencies again and again.
    digitsOf.set(currencyCode, digits);
  }
  return digits;
}

/** An amount in major units (12.5 PHP) as a whole number of the currency's minor units (1250). */
export function toMinor(amount: number, currencyCode: string): number {
  return Math.round(amount * 10 ** minorDigits(currencyCode));
}

/** Minor units back to the major amount a number formatter takes. */
export function fromMinor(minor: number, currencyCode: string): number {
  return minor / 10 ** minorDigits(currencyCode);
}

/**
 * Splits a total in minor units into `parts` shares that add up to it exactly: equal shares,
 * the remainder given one unit at a time to the first.
 */
export function splitMinor(totalMinor: number, parts: number): number[] {
  if (parts <= 0) return [];
  const share = Math.floor(totalMinor / parts);
  const remainder = totalMinor - share * parts;
  return Array.from({ length: parts }, (_, i) => share + (i < remainder ? 1 : 0));
}

/** Reads a price typed with "," or "." as the decimal mark; null when it is not a number. */
export function parseAmount(text: string): number | null {
  const cleaned = text.trim().replace(",", ".");
  if (!/^\d+(\.\d+)?$/.test(cleaned)) return null;
  return Number(cleaned);
}
