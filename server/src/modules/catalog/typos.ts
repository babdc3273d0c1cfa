// Tolerance for misspelt search words: a trigram index over the catalogue's name words finds
// the few words close to a query word, and an edit distance confirms them.

const trigrams = (word: string): string[] => {
  const padded = `  ${word} `;
  const grams: string[] = [];
  for (let i = 0; i + 3 <= padded.length; i++) grams.push(padded.slice(i, i + 3));
  return [...new Set(grams)];
};

/** Words shorter than this are not corrected: too many real words lie one letter away. */
const MIN_TYPO_LENGTH = 4;
const MAX_SUGGESTIONS = 8;

export class TrigramIndex {
  private readonly postings = new Map<string, number[]>();

  constructor(private readonly words: string[]) {
    words.forEach((w, i) => {
      if (w.length < MIN_TYPO_LENGTH - 1 || !/^[a-z0-9]+$/.test(w)) return;
      for (const g of trigrams(w)) {
        const list = this.postings.get(g);
        if (list) list.push(i);
        else this.postings.set(g, [i]);
      }
    });
  }

  /** Words sharing at least `minShared` trigrams with the word. */
  candidates(word: string, minShared: number): string[] {
    const shared = new Map<number, number>();
    for (const g of trigrams(word)) for (const i of this.postings.get(g) ?? []) shared.set(i, (shared.get(i) ?? 0) + 1);
    return [...shared.entries()].filter(([, n]) => n >= minShared).map(([i]) => this.words[i]);
  }
}

/** Edit distance with transpositions, giving up once it exceeds `limit`. */
export function editDistance(a: string, b: string, limit: number): number {
  if (Math.abs(a.length - b.length) > limit) return limit + 1;
  let prevPrev: number[] = [];
  let prev = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const row = [i];
    let best = i;
    for (let j = 1; j <= b.length; j++) {
      const cost = a[i - 1] === b[j - 1] ? 0 : 1;
      let d = Math.min(prev[j] + 1, row[j - 1] + 1, prev[j - 1] + cost);
      if (i > 1 && j > 1 && a[i - 1] === b[j - 2] && a[i - 2] === b[j - 1]) d = Math.min(d, prevPrev[j - 2] + 1);
      row.push(d);
      best = Math.min(best, d);
    }
    if (best > limit) return limit + 1;
    prevPrev = prev;
    prev = row;
  }
  return prev[b.length];
}

/** The index's words within one edit (two for long words) of the word, closest first. */
export function similarWords(index: TrigramIndex, word: string): string[] {
  if (word.length < MIN_TYPO_LENGTH || !/^[a-z0-9]+$/.test(word)) return [];
  const limit = word.length >= 7 ? 2 : 1;
  // Each edit breaks at most three trigrams.
  const minShared = Math.max(1, trigrams(word).length - 3 * limit);
  return index
    .candidates(word, minShared)
    .map((w) => [w, editDistance(word, w, limit)] as const)
    .filter(([, d]) => d <= limit)
    .sort((a, b) => a[1] - b[1] || a[0].localeCompare(b[0]))
    .slice(0, MAX_SUGGESTIONS)
    .map(([w]) => w);
}
