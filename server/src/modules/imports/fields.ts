import { CARD_LANGUAGE_CODES, type CardCondition, LOT_QUANTITY_MAX } from "@quorvel/domain";

// Reading one cell of an export into the value a copy takes: the many ways trackers write a
// condition, a finish, a language, a quantity or a price. A cell that cannot be read answers
// null with the reason, so the row is shown to the user instead of guessed.

export type Read<T> = { value: T } | { error: string };

const CONDITION_WORDS: Array<[RegExp, CardCondition]> = [
  [/^(nm|near ?mint|mint|m|nm-?m|nm\/m|gem ?mint|new|ex\+?\/nm|mt)$/i, "NM"],
  [/^(lp|lightly ?played|light ?play|excellent|ex|vg|very ?good|sp|slightly ?played)$/i, "LP"],
  [/^(mp|moderately ?played|good|gd|gd\/vg)$/i, "MP"],
  [/^(hp|heavily ?played|played|pl|fair|poor ?played)$/i, "HP"],
  [/^(dmg|damaged|poor|po|d)$/i, "DMG"],
];

/** A condition in any of the usual spellings; an empty cell leaves the user's default. */
export function readCondition(cell: string): Read<CardCondition | null> {
  const text = cell.trim().replace(/\s+/g, " ");
  if (!text) return { value: null };
  for (const [pattern, condition] of CONDITION_WORDS) if (pattern.test(text)) return { value: condition };
  return { error: "unknown_condition" };
}

const LANGUAGE_WORDS: Record<string, string> = {
  english: "en",
  japanese: "ja",
  french: "fr",
  german: "de",
  deutsch: "de",
  italian: "it",
  spanish: "es",
  portuguese: "pt",
  "chinese (traditional)": "zh-tw",
  "traditional chinese": "zh-tw",
  "zh-hant": "zh-tw",
  thai: "th",
  indonesian: "id",
  jp: "ja",
  eng: "en",
};

/** A catalogue language from a code or an English name; null when the cell is empty. */
export function readLanguage(cell: string): Read<string | null> {
  const text = cell.trim().toLowerCase();
  if (!text) return { value: null };
  if ((CARD_LANGUAGE_CODES as readonly string[]).includes(text)) return { value: text };
  const named = LANGUAGE_WORDS[text];
  return named ? { value: named } : { error: "unknown_language" };
}

/** A whole number of copies from 1 up to a lot's limit; an empty cell is one copy. */
export function readQuantity(cell: string): Read<number> {
  const text = cell.trim();
  if (!text) return { value: 1 };
  if (!/^\d+$/.test(text)) return { error: "bad_quantity" };
  const n = Number(text);
  return n >= 1 && n <= LOT_QUANTITY_MAX ? { value: n } : { error: "bad_quantity" };
}

/**
 * A price with its currency sign or code and either decimal mark ("₱1,250.50", "12,50 €",
 * "1.234,56"). The last "," or "." followed by one or two digits is the decimal mark.
 */
export function readPrice(cell: string): Read<number | null> {
  let text = cell.trim().replace(/[\s\u00a0]/g, "");
  if (!text) return { value: null };
  text = text.replace(/^[A-Z]{3}|[A-Z]{3}$/g, "").replace(/^[^\d.,-]+|[^\d.,]+$/g, "");
  if (!/^\d[\d.,]*$/.test(text)) return { error: "bad_price" };
  const decimal = /[.,](\d{1,2})$/.exec(text);
  const whole = (decimal ? text.slice(0, decimal.index) : text).replace(/[.,]/g, "");
  const value = Number(decimal ? `${whole}.${decimal[1]}` : whole);
  return Number.isFinite(value) && value <= 10_000_000 ? { value } : { error: "bad_price" };
}

/** A day written as YYYY-MM-DD (with or without a time after it), or as D/M/YYYY; null when empty or unreadable. */
export function readDay(cell: string): string | null {
  const text = cell.trim();
  const iso = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  const day = iso
    ? `${iso[1]}-${iso[2]}-${iso[3]}`
    : (() => {
        const dmy = /^(\d{1,2})[./](\d{1,2})[./](\d{4})$/.exec(text);
        return dmy ? `${dmy[3]}-${dmy[2]!.padStart(2, "0")}-${dmy[1]!.padStart(2, "0")}` : null;
      })();
  if (!day || Number.isNaN(Date.parse(`${day}T00:00:00Z`))) return null;
  const tomorrow = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
  return day <= tomorrow ? day : null;
}

/**
 * The item's printing that a finish cell names: reverse holo, holo, first edition or the
 * plain one. Falls back to the headline printing (the first listed) when nothing fits.
 */
export function pickVariant(variants: string[], finish: string): string | null {
  if (!variants.length) return null;
  const text = finish.trim().toLowerCase();
  const has = (test: (v: string) => boolean) => variants.find(test) ?? null;
  const firstEdition = /1st|first/.test(text);
  const byEdition = (list: (v: string) => boolean) =>
    (firstEdition ? has((v) => list(v) && v.includes("first-edition")) : null) ??
    has((v) => list(v) && !v.includes("first-edition"));
  if (/reverse/.test(text)) return byEdition((v) => v.startsWith("reverse")) ?? variants[0]!;
  if (/holo|foil|true|^yes$|^1$/.test(text) && !/non|no foil|^normal/.test(text))
    return byEdition((v) => v.startsWith("holo")) ?? variants[0]!;
  if (firstEdition) return has((v) => v.includes("first-edition")) ?? variants[0]!;
  return byEdition((v) => v.startsWith("normal")) ?? variants[0]!;
}
