/** Folds case and accents so that "pokemon" finds "Pokémon" and full-width text its ASCII form. */
export function normalizeName(text: string): string {
  return text
    .normalize("NFKD")
    .replace(/[\u0300-\u036f]/g, "")
    .toLowerCase()
    .normalize("NFKC");
}

const CJK = /[\u3040-\u30ff\u3400-\u9fff\uac00-\ud7af]/;

/**
 * Search words of a name: runs of letters and digits, and for Japanese text (written without
 * spaces) every character pair as well, so that part of a name still matches.
 */
export function searchWords(normalized: string): string[] {
  const words = new Set<string>();
  for (const run of normalized.split(/[^\p{L}\p{N}]+/u)) {
    if (!run) continue;
    if (CJK.test(run)) {
      const chars = [...run];
      for (let i = 0; i < chars.length; i++) words.add(chars.slice(i, i + 2).join(""));
    } else {
      words.add(run);
    }
  }
  return [...words];
}
