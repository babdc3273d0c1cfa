import { z } from "zod";
import type { Edition } from "./vocab";

export const CARD_LANGUAGES = [
  { code: "en", nativeName: "English", flag: "US", script: "latin", hasPrices: true, hasCardmarket: true },
  { code: "ja", nativeName: "日本語", flag: "JP", script: "cjk", hasPrices: true, hasCardmarket: false },
  { code: "fr", nativeName: "Français", flag: "FR", script: "latin", hasPrices: true, hasCardmarket: true },
  { code: "de", nativeName: "Deutsch", flag: "DE", script: "latin", hasPrices: true, hasCardmarket: true },
  { code: "it", nativeName: "Italiano", flag: "IT", script: "latin", hasPrices: true, hasCardmarket: true },
  { code: "es", nativeName: "Español", flag: "ES", script: "latin", hasPrices: true, hasCardmarket: true },
  { code: "pt", nativeName: "Português", flag: "PT", script: "latin", hasPrices: true, hasCardmarket: true },
  { code: "zh-tw", nativeName: "繁體中文", flag: "TW", script: "cjk", hasPrices: false, hasCardmarket: false },
  { code: "th", nativeName: "ไทย", flag: "TH", script: "thai", hasPrices: false, hasCardmarket: false },
  { code: "id", nativeName: "Bahasa Indonesia", flag: "ID", script: "latin", hasPrices: false, hasCardmarket: false },
] as const;
export type CardLanguage = (typeof CARD_LANGUAGES)[number]["code"];
export const CARD_LANGUAGE_CODES = CARD_LANGUAGES.map((l) => l.code) as unknown as readonly [
  CardLanguage,
  ...CardLanguage[],
];
export const cardLanguage = z.enum(CARD_LANGUAGE_CODES);
/** A language filter also accepts `all`, meaning every catalogue language. */
export const cardLanguageFilter = z.union([cardLanguage, z.literal("all")]);

export const INTERFACE_LANGUAGES = ["en", "de", "tl", "fr", "es", "it", "pt"] as const;
export type InterfaceLanguage = (typeof INTERFACE_LANGUAGES)[number];
export const interfaceLanguage = z.enum(INTERFACE_LANGUAGES);

/** Support texts exist only in a few languages; the rest read the English ones. */
export function supportFormLanguage(language: string): "en" | "de" | "tl" {
  return language === "de" || language === "tl" ? language : "en";
}

/** Keeps a set of catalogue languages in the order of the language table, without repeats. */
export function sortCardLanguages(languages: Iterable<string>): CardLanguage[] {
  const wanted = new Set(languages);
  return CARD_LANGUAGE_CODES.filter((code) => wanted.has(code));
}

export function defaultCardLanguages(edition: Edition, interfaceLang: string): CardLanguage[] {
  if (edition === "ph") return ["en", "ja"];
  const own = (CARD_LANGUAGE_CODES as readonly string[]).includes(interfaceLang) ? interfaceLang : "en";
  return sortCardLanguages(["en", own]);
}
