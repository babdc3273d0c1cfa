import type { DB } from "../../db/database";
import { normalizeName, searchWords } from "./text";

interface Entry {
  id: string;
  kind: string;
  language: string;
  nameNorm: string;
  releaseDate: string;
  usd: number;
  /** Position in the catalogue's browsing order: cards before products, newest and dearest first. */
  order: number;
}

/**
 * An in-memory word index over the catalogue's names. The catalogue changes only when it is
 * seeded, and a prefix lookup in a sorted word list answers a search in well under a
 * millisecond, where a substring scan of every name in the database would take several.
 */
export class CatalogIndex {
  private words: string[] = [];
  private postings: Uint32Array[] = [];
  private entries: Entry[] = [];
  // Popular searches repeat; their ranked ids are kept, newest use last.
  private readonly recent = new Map<string, string[]>();
  private static readonly RECENT_QUERIES = 1000;

  static async load(db: DB): Promise<CatalogIndex> {
    const index = new CatalogIndex();
    const rows = await db
      .selectFrom("items")
      .select(["id", "kind", "language", "name_norm", "release_date", "usd"])
      .execute();
    index.build(
      rows.map((r) => ({
        id: r.id,
        kind: r.kind,
        language: r.language,
        nameNorm: r.name_norm,
        releaseDate: r.release_date ?? "",
        usd: r.usd ?? 0,
        order: 0,
      })),
    );
    return index;
  }

  build(entries: Entry[]): void {
    this.recent.clear();
    // Ranking by a precomputed position keeps a search for a common word (thousands of hits)
    // to one numeric sort.
    [...entries]
      .sort(
        (a, b) =>
          (a.kind === b.kind ? 0 : a.kind === "card" ? -1 : 1) ||
          b.releaseDate.localeCompare(a.releaseDate) ||
          b.usd - a.usd ||
          a.id.localeCompare(b.id),
      )
      .forEach((e, i) => {
        e.order = i;
      });
    this.entries = entries;
    const byWord = new Map<string, number[]>();
    entries.forEach((e, i) => {
      for (const w of searchWords(e.nameNorm)) {
        const list = byWord.get(w);
        if (list) list.push(i);
        else byWord.set(w, [i]);
      }
    });
    this.words = [...byWord.keys()].sort();
    this.postings = this.words.map((w) => Uint32Array.from(byWord.get(w)!));
  }

  get size(): number {
    return this.entries.length;
  }

  private lowerBound(prefix: string): number {
    let lo = 0;
    let hi = this.words.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (this.words[mid] < prefix) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  /** Entries having a word that starts with the term. */
  private matching(term: string): Set<number> {
    const found = new Set<number>();
    for (let i = this.lowerBound(term); i < this.words.length && this.words[i].startsWith(term); i++) {
      for (const e of this.postings[i]) found.add(e);
    }
    return found;
  }

  /**
   * Ids of the items whose name contains every word of the query (as word prefixes), best
   * first: exact names, then names that start with the query, then newer and dearer items.
   */
  search(query: string, filter: { kind?: string; language?: string }): string[] {
    const key = `${filter.kind ?? ""}|${filter.language ?? ""}|${query}`;
    const cached = this.recent.get(key);
    if (cached) {
      this.recent.delete(key);
      this.recent.set(key, cached);
      return cached;
    }
    const ids = this.rank(query, filter);
    this.recent.set(key, ids);
    if (this.recent.size > CatalogIndex.RECENT_QUERIES) this.recent.delete(this.recent.keys().next().value as string);
    return ids;
  }

  private rank(query: string, filter: { kind?: string; language?: string }): string[] {
    const q = normalizeName(query).trim();
    const terms = searchWords(q).sort((a, b) => b.length - a.length);
    if (!terms.length) return [];
    let hits = this.matching(terms[0]);
    for (const term of terms.slice(1)) {
      if (!hits.size) break;
      const m = this.matching(term);
      hits = new Set([...hits].filter((h) => m.has(h)));
    }
    const results: Entry[] = [];
    for (const i of hits) {
      const e = this.entries[i];
      if (filter.kind && e.kind !== filter.kind) continue;
      if (filter.language && e.language !== filter.language) continue;
      results.push(e);
    }
    const rank = (e: Entry) => (e.nameNorm === q ? 0 : e.nameNorm.startsWith(q) ? 1 : 2);
    const keyed = results.map((e) => rank(e) * 1_000_000 + e.order);
    const byKey = new Map(results.map((e, i) => [keyed[i], e.id]));
    return Float64Array.from(keyed)
      .sort()
      .reduce<string[]>((ids, k) => {
        ids.push(byKey.get(k)!);
        return ids;
      }, []);
  }
}
