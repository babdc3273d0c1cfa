// The message catalogue: German is complete; the other languages cover at least everything
// but the long legal and help texts, which fall back to English. A translation that drops or
// renames a placeholder would show a raw "{count}" to the user.
import { describe, expect, it } from "vitest";
import { readFileSync } from "node:fs";
import { resolve } from "node:path";

const read = (locale: string) =>
  JSON.parse(readFileSync(resolve(import.meta.dirname, `../../messages/${locale}.json`), "utf8")) as Record<
    string,
    string
  >;
const en = read("en");
const placeholders = (text: string) => (text.match(/\{\w+\}/g) ?? []).sort();
const mayFallBack = (key: string) => /^(legal|help|costs)_/.test(key);

describe("message catalogue", () => {
  it.each(["de", "tl", "fr", "es", "it", "pt"])("%s covers what it must, with the same placeholders", (locale) => {
    const messages = read(locale);
    const missing = Object.keys(en).filter((key) => !(key in messages) && (locale === "de" || !mayFallBack(key)));
    expect(missing).toEqual([]);
    const unknown = Object.keys(messages).filter((key) => !(key in en));
    expect(unknown).toEqual([]);
    for (const [key, text] of Object.entries(messages)) expect(placeholders(text), key).toEqual(placeholders(en[key]));
  });
});
