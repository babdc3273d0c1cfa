// Interface language: resolved by the compiled message runtime from the cookie, the stored
// choice, the browser's languages and finally English.
import { getLocale, locales, setLocale, type Locale } from "@/paraglide/runtime.js";

export const LANGUAGE_NAMES: Record<Locale, string> = {
  en: "English",
  de: "Deutsch",
  tl: "Tagalog",
  fr: "Français",
  es: "Español",
  it: "Italiano",
  pt: "Português",
};

export const interfaceLocales = locales;

export function currentLanguage(): Locale {
  return getLocale();
}

/** Stores the choice in the cookie and local storage and reloads the page when it changed. */
export function chooseLanguage(locale: Locale): void {
  setLocale(locale);
}
