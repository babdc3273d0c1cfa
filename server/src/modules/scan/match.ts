import { normalizeName } from "../catalog/text";

// Matching what was read on a card against the catalogue. A confident answer needs the
// collector number (and the set size, when it was read) and the name to agree on one card;
// a name alone gives at most "card" (the user confirms the printing), anything less "weak".
// A wrong card must never come back as confident, so every doubt lowers the answer.

export interface CardEntry {
  id: string;
  name: string;
  nameNorm: string;
  /** The collector number in upper case without leading zeros. */
  number: string;
  setId: string;
  setTotals: number[];
  setMark: string | null;
  language: string;
}

export type Match =
  | { match: "confident" | "card" | "weak"; pick: CardEntry; candidates: CardEntry[] }
  | { match: "none"; candidates: [] };

/** Name similarity at or above which a name counts as read. */
const NAME_SURE = 0.84;
/** Name similarity below which a candidate is not shown at all. */
const NAME_WEAK = 0.6;
const MAX_CANDIDATES = 8;
const MAX_WINDOW = 5;

export const collectorNumber = (text: string): string => text.toUpperCase().replace(/^0+(?=\w)/, "");

export class RecognitionIndex {
  private readonly byNumber = new Map<string, CardEntry[]>();
  private readonly byName = new Map<string, CardEntry[]>();

  constructor(entries: CardEntry[]) {
    for (const entry of entries) {
      push(this.byNumber, entry.number, entry);
      push(this.byName, entry.nameNorm, entry);
    }
  }

  withNumber(number: string): CardEntry[] {
    return this.byNumber.get(collectorNumber(number)) ?? [];
  }

  names(): IterableIterator<[string, CardEntry[]]> {
    return this.byName.entries();
  }

  withName(nameNorm: string): CardEntry[] {
    return this.byName.get(nameNorm) ?? [];
  }
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V) {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

/** Levenshtein similarity in [0, 1]. */
export function similarity(a: string, b: string): number {
  if (a === b) return 1;
  if (!a.length || !b.length) return 0;
  let previous = Array.from({ length: b.length + 1 }, (_, i) => i);
  for (let i = 1; i <= a.length; i++) {
    const current = [i];
    for (let j = 1; j <= b.length; j++)
      current[j] = Math.min(previous[j]! + 1, current[j - 1]! + 1, previous[j - 1]! + (a[i - 1] === b[j - 1] ? 0 : 1));
    previous = current;
  }
  return 1 - previous[b.length]! / Math.max(a.length, b.length);
}

// OCR reads digits as look-alike letters now and then; inside a number they can only be digits.
const DIGIT_LOOKALIKES: Record<string, string> = { O: "0", o: "0", l: "1", I: "1", "|": "1" };
const asDigits = (text: string) => [...text].map((c) => DIGIT_LOOKALIKES[c] ?? c).join("");

export interface NumberRead {
  number: string;
  total: number | null;
}

/** Collector numbers in the form "12/102" (or "TG05/TG30"), from every line read. */
export function readNumbers(lines: string[]): NumberRead[] {
  const found: NumberRead[] = [];
  for (const line of lines) {
    for (const m of line.matchAll(/([A-Z]{0,3}?)([\dOolI|]{1,3})\s*\/\s*[A-Z]{0,3}?([\dOolI|]{2,3})(?![\d])/g)) {
      const digits = asDigits(m[2]!);
      if (!/\d/.test(m[2]!)) continue;
      found.push({ number: collectorNumber(m[1]! + digits), total: Number(asDigits(m[3]!)) || null });
    }
  }
  return found;
}

/** Runs of one to five consecutive words of the text, normalised, as name guesses. */
function nameGuesses(lines: string[]): string[] {
  const words = lines.flatMap((line) => normalizeName(line).split(/\s+/)).filter((w) => /[\p{L}]/u.test(w));
  const guesses = new Set<string>();
  for (let i = 0; i < words.length; i++)
    for (let n = 1; n <= MAX_WINDOW && i + n <= words.length; n++) guesses.add(words.slice(i, i + n).join(" "));
  return [...guesses];
}

const clean = (s: string) => s.replace(/[^\p{L}\p{N} ]/gu, "");

function nameScore(guesses: string[], nameNorm: string): number {
  const target = clean(nameNorm);
  let best = 0;
  for (const guess of guesses) {
    const g = clean(guess);
    if (Math.abs(g.length - target.length) > Math.max(3, target.length * 0.4)) continue;
    best = Math.max(best, similarity(g, target));
    if (best === 1) break;
  }
  return best;
}

export function matchCard(index: RecognitionIndex, lines: string[]): Match {
  const guesses = nameGuesses(lines);
  const marks = new Set(lines.flatMap((l) => l.toUpperCase().split(/[^A-Z0-9]+/)).filter(Boolean));

  // 1. By the collector number, confirmed by the name.
  const scored: Array<{ entry: CardEntry; score: number }> = [];
  for (const read of readNumbers(lines)) {
    for (const entry of index.withNumber(read.number)) {
      if (read.total !== null && !entry.setTotals.includes(read.total)) continue;
      let score = nameScore(guesses, entry.nameNorm);
      if (entry.setMark && marks.has(entry.setMark.toUpperCase())) score += 0.05;
      scored.push({ entry, score });
    }
  }
  scored.sort((a, b) => b.score - a.score);
  const top = scored[0];
  if (top && top.score >= NAME_SURE) {
    const rivals = scored.filter((s) => s.score >= NAME_SURE && s.entry.id !== top.entry.id);
    const candidates = dedupe([top, ...rivals].map((s) => s.entry));
    // The same number, set size and name in another set or language: the card is known, the
    // printing is the user's to confirm.
    const sure = rivals.every((r) => top.score - r.score >= 0.05);
    return { match: sure ? "confident" : "card", pick: top.entry, candidates };
  }

  // 2. By the name alone.
  let bestName: { entries: CardEntry[]; score: number } | null = null;
  const exact = guesses.flatMap((g) => index.withName(g));
  if (exact.length) bestName = { entries: exact, score: 1 };
  else {
    for (const [nameNorm, entries] of index.names()) {
      const score = nameScore(guesses, nameNorm);
      if (score >= NAME_WEAK && (!bestName || score > bestName.score)) bestName = { entries, score };
    }
  }
  const numbered = scored.filter((s) => s.score >= NAME_WEAK).map((s) => s.entry);
  if (bestName && bestName.score >= NAME_SURE) {
    // Prefer the printings whose number was read, if any were.
    const entries = sortPrintings(bestName.entries, readNumbers(lines));
    return { match: "card", pick: entries[0]!, candidates: dedupe(entries) };
  }
  const weak = dedupe([...numbered, ...(bestName ? sortPrintings(bestName.entries, []) : [])]);
  if (weak.length) return { match: "weak", pick: weak[0]!, candidates: weak };
  return { match: "none", candidates: [] };
}

function sortPrintings(entries: CardEntry[], numbers: NumberRead[]): CardEntry[] {
  const wanted = new Set(numbers.map((n) => n.number));
  return [...entries].sort((a, b) => Number(wanted.has(b.number)) - Number(wanted.has(a.number)));
}

function dedupe(entries: CardEntry[]): CardEntry[] {
  const seen = new Set<string>();
  return entries.filter((e) => !seen.has(e.id) && seen.add(e.id)).slice(0, MAX_CANDIDATES);
}
