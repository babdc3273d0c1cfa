import type { CatalogFilter } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { json } from "../../http/util";
import { DIGITAL_SERIES } from "../../seed/catalog";
import { normalizeName, searchWords } from "./text";
import { similarWords, TrigramIndex } from "./typos";

export interface Entry {
  id: string;
  kind: string;
  language: string;
  nameNorm: string;
  /** The name's search words, joined by single spaces ("mr. mime" → "mr mime"). */
  nameKey?: string;
  setId: string;
  seriesId: string;
  setType: string;
  releaseDate: string;
  usd: number;
  /** The printed number folded for comparison: lower case, leading zeros dropped. */
  number: string;
  sortNumber: number;
  rarity: string | null;
  illustrator: string | null;
  productType: string | null;
  promoStamp: string | null;
  dexIds: number[];
  types: string[];
  /** Position in the catalogue's browsing order: cards before products, newest and dearest first. */
  order: number;
}

interface SetEntry {
  id: string;
  /** Folded words of the set's names in every language, its abbreviation and its id. */
  words: string[];
  officialCount: number | null;
}

export type IndexFilter = CatalogFilter & { language?: string };
export type IndexSort = "relevance" | "release_desc" | "release_asc" | "name" | "number" | "price_desc" | "price_asc";

export const foldNumber = (n: string) => n.toLowerCase().replace(/^0+(?=.)/, "");

/** A parsed query: the words to look up, the card number asked for and the set size after a slash. */
interface Parsed {
  text: string;
  words: string[];
  number: string | null;
  total: number | null;
  id: string | null;
}

const NUMBER_OF_TOTAL = /^#?([a-z]*\d+[a-z]*)\/(\d{1,4})$/;
const HASH_NUMBER = /^#([a-z]*\d+[a-z]*)$/;

// Scores of the ranking. A result is ranked by how it matched first, then by its popularity.
const SCORE = {
  exactId: 1000,
  exactName: 120,
  namePrefix: 60,
  numberMatch: 45,
  setMatch: 25,
  typo: -35,
  card: 5,
  perPriceDecade: 10,
};

/**
 * An in-memory index over the catalogue: names, set names and codes, card numbers and ids. The
 * catalogue changes only when it is seeded; word lists with prefix lookups and a trigram index
 * for misspellings answer a search in about a millisecond, where scanning every name in the
 * database would take many.
 */
export class CatalogIndex {
  private words: string[] = [];
  private postings: Uint32Array[] = [];
  private entries: Entry[] = [];
  private byNumber = new Map<string, number[]>();
  private byId = new Map<string, number>();
  private sets = new Map<string, SetEntry>();
  private setWords: string[] = [];
  private setsOfWord: string[][] = [];
  private entriesOfSet = new Map<string, number[]>();
  private typos = new TrigramIndex([]);
  // Popular searches repeat; their ranked ids are kept, newest use last.
  private readonly recent = new Map<string, number[]>();
  private static readonly RECENT_QUERIES = 1000;

  static async load(db: DB): Promise<CatalogIndex> {
    const index = new CatalogIndex();
    const rows = await db
      .selectFrom("items")
      .select([
        "id",
        "kind",
        "language",
        "name_norm",
        "set_id",
        "series_id",
        "set_type",
        "release_date",
        "usd",
        "number",
        "sort_number",
        "rarity",
        "illustrator",
        "product_type",
        "promo_stamp",
        "dex_ids",
        "types",
      ])
      .where("series_id", "not in", [...DIGITAL_SERIES])
      .execute();
    const sets = await db
      .selectFrom("sets")
      .select(["id", "name", "names", "abbreviation", "official_count"])
      .execute();
    index.build(
      rows.map((r) => ({
        id: r.id,
        kind: r.kind,
        language: r.language,
        nameNorm: r.name_norm,
        setId: r.set_id,
        seriesId: r.series_id ?? "",
        setType: r.set_type,
        releaseDate: r.release_date ?? "",
        usd: r.usd ?? 0,
        number: foldNumber(r.number ?? ""),
        sortNumber: r.sort_number,
        rarity: r.rarity,
        illustrator: r.illustrator,
        productType: r.product_type,
        promoStamp: r.promo_stamp,
        dexIds: json<number[]>(r.dex_ids, []),
        types: json<string[]>(r.types, []),
        order: 0,
      })),
      sets.map((s) => ({
        id: s.id,
        names: [s.name, ...Object.values(json<Record<string, string>>(s.names, {}))],
        abbreviation: s.abbreviation,
        officialCount: s.official_count,
      })),
    );
    return index;
  }

  build(
    entries: Entry[],
    sets: Array<{ id: string; names: string[]; abbreviation: string | null; officialCount: number | null }> = [],
  ): void {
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
    this.byNumber = new Map();
    this.byId = new Map();
    this.entriesOfSet = new Map();
    entries.forEach((e, i) => {
      const words = searchWords(e.nameNorm);
      e.nameKey = words.join(" ");
      for (const w of words) push(byWord, w, i);
      if (e.number) push(this.byNumber, e.number, i);
      this.byId.set(e.id.toLowerCase(), i);
      push(this.entriesOfSet, e.setId, i);
    });
    this.words = [...byWord.keys()].sort();
    this.postings = this.words.map((w) => Uint32Array.from(byWord.get(w)!));
    this.typos = new TrigramIndex(this.words);

    this.sets = new Map();
    const setsByWord = new Map<string, string[]>();
    for (const s of sets) {
      const words = new Set<string>([s.id.toLowerCase()]);
      if (s.abbreviation) words.add(normalizeName(s.abbreviation));
      for (const name of s.names) for (const w of searchWords(normalizeName(name))) words.add(w);
      this.sets.set(s.id, { id: s.id, words: [...words], officialCount: s.officialCount });
      for (const w of words) push(setsByWord, w, s.id);
    }
    this.setWords = [...setsByWord.keys()].sort();
    this.setsOfWord = this.setWords.map((w) => setsByWord.get(w)!);
  }

  get size(): number {
    return this.entries.length;
  }

  /**
   * Ids of the items matching the query and the filter, best first (or in the given order):
   * the exact id, then exact names, names that start with the query, matching numbers and
   * sets, and among equals the popular and dear printings before the rest.
   */
  search(query: string, filter: IndexFilter = {}, sort: IndexSort = "relevance"): string[] {
    const ranked = this.ranked(query);
    const kept = ranked.filter((i) => matchesFilter(this.entries[i], filter));
    if (sort !== "relevance") kept.sort((a, b) => compareEntries(this.entries[a], this.entries[b], sort));
    return kept.map((i) => this.entries[i].id);
  }

  private ranked(query: string): number[] {
    const key = normalizeName(query).trim();
    const cached = this.recent.get(key);
    if (cached) {
      this.recent.delete(key);
      this.recent.set(key, cached);
      return cached;
    }
    const ids = this.rank(parse(key));
    this.recent.set(key, ids);
    if (this.recent.size > CatalogIndex.RECENT_QUERIES) this.recent.delete(this.recent.keys().next().value as string);
    return ids;
  }

  private lowerBound(list: string[], prefix: string): number {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid] < prefix) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  }

  /** Entries having a name word that starts with the term. */
  private nameMatches(term: string, into: Set<number>): void {
    for (let i = this.lowerBound(this.words, term); i < this.words.length && this.words[i].startsWith(term); i++)
      for (const e of this.postings[i]) into.add(e);
  }

  /** Sets having a word that starts with the term (codes and ids must match whole). */
  private setMatches(term: string): Set<string> {
    const found = new Set<string>();
    for (
      let i = this.lowerBound(this.setWords, term);
      i < this.setWords.length && this.setWords[i].startsWith(term);
      i++
    ) {
      // Short terms are card numbers or parts of names far more often than set codes.
      if (term.length < 3 && this.setWords[i] !== term) continue;
      for (const s of this.setsOfWord[i]) found.add(s);
    }
    return found;
  }

  private rank(q: Parsed): number[] {
    const scores = new Map<number, number>();
    const exact = q.id !== null ? this.byId.get(q.id) : undefined;
    if (exact !== undefined) scores.set(exact, SCORE.exactId);

    // Every word must match the name, the set or the number; a word that matches none of
    // them is taken for a misspelt name word.
    // A misspelt word's hits remember the word they were found by, closest first.
    type Match = { name: Set<number>; typo: Map<number, string>; sets: Set<string>; number: boolean };
    const matches: Match[] = [];
    for (const word of q.words) {
      const name = new Set<number>();
      this.nameMatches(word, name);
      const sets = this.setMatches(word);
      const number = /\d/.test(word) && this.byNumber.has(foldNumber(word));
      const typo = new Map<number, string>();
      if (!name.size && !sets.size && !number)
        for (const similar of similarWords(this.typos, word)) {
          const found = new Set<number>();
          this.nameMatches(similar, found);
          for (const e of found) if (!typo.has(e)) typo.set(e, similar);
        }
      matches.push({ name, typo, sets, number });
    }

    let candidates: Iterable<number>;
    if (q.number !== null) candidates = this.byNumber.get(q.number) ?? [];
    else if (matches.length) {
      // Start from the narrowest word's hits.
      const first = [...matches].sort((a, b) => size(a) - size(b))[0];
      const pool = new Set<number>([...first.name, ...first.typo.keys()]);
      for (const s of first.sets) for (const e of this.entriesOfSet.get(s) ?? []) pool.add(e);
      if (first.number)
        for (const word of q.words) for (const e of this.byNumber.get(foldNumber(word)) ?? []) pool.add(e);
      candidates = pool;
    } else candidates = [];

    const nameWords = q.words.join(" ");
    for (const i of candidates) {
      const e = this.entries[i];
      if (q.number !== null && e.number !== q.number) continue;
      if (q.total !== null && this.sets.get(e.setId)?.officialCount !== q.total) continue;
      let score = 0;
      let ok = true;
      const inName: string[] = [];
      for (const [k, m] of matches.entries()) {
        const word = q.words[k];
        if (m.name.has(i)) inName.push(word);
        else if (m.number && e.number === foldNumber(word)) score += SCORE.numberMatch;
        else if (m.sets.has(e.setId)) score += SCORE.setMatch;
        else if (m.typo.has(i)) {
          score += SCORE.typo;
          inName.push(m.typo.get(i)!);
        } else {
          ok = false;
          break;
        }
      }
      if (!ok) continue;
      const named = inName.join(" ");
      if (named && e.nameKey === named) score += SCORE.exactName;
      else if (named && e.nameKey?.startsWith(named)) score += SCORE.namePrefix;
      else if (!named && nameWords && e.nameKey === nameWords) score += SCORE.exactName;
      if (q.number !== null) score += SCORE.numberMatch;
      if (e.kind === "card") score += SCORE.card;
      score += SCORE.perPriceDecade * Math.log10(1 + e.usd);
      scores.set(i, Math.max(scores.get(i) ?? 0, score));
    }
    return [...scores.entries()]
      .sort((a, b) => b[1] - a[1] || this.entries[a[0]].order - this.entries[b[0]].order)
      .map(([i]) => i);
  }
}

function size(m: { name: Set<number>; typo: Map<number, string>; sets: Set<string>; number: boolean }): number {
  return m.number ? Number.MAX_SAFE_INTEGER : m.name.size + m.typo.size + m.sets.size * 100;
}

function push<K, V>(map: Map<K, V[]>, key: K, value: V): void {
  const list = map.get(key);
  if (list) list.push(value);
  else map.set(key, [value]);
}

function parse(text: string): Parsed {
  let number: string | null = null;
  let total: number | null = null;
  let id: string | null = null;
  const words: string[] = [];
  for (const token of text.split(/\s+/).filter(Boolean)) {
    const ofTotal = NUMBER_OF_TOTAL.exec(token);
    const hash = HASH_NUMBER.exec(token);
    if (ofTotal) {
      number = foldNumber(ofTotal[1]);
      total = Number(ofTotal[2]);
    } else if (hash) {
      number = foldNumber(hash[1]);
    } else {
      // An item id such as "base1-4" is looked up whole and its parts searched as well.
      if (/^[\p{L}\p{N}.]+-[\p{L}\p{N}-]+$/u.test(token)) id = token;
      words.push(...searchWords(token));
    }
  }
  return { text, words, number, total, id };
}

function inList<T>(values: readonly T[] | undefined, value: T | null): boolean {
  return !values?.length || (value !== null && values.includes(value));
}
function hitsList<T>(values: readonly T[] | undefined, value: T | null): boolean {
  return !!values?.length && value !== null && values.includes(value);
}

type Lists = Omit<CatalogFilter, "kind" | "nameContains" | "releasedAfter" | "releasedBefore" | "promo" | "not">;

function matchesLists(e: Entry, f: Lists): boolean {
  return (
    inList(f.setIds, e.setId) &&
    inList(f.seriesIds, e.seriesId) &&
    inList(f.rarities, e.rarity) &&
    inList(f.illustrators, e.illustrator) &&
    inList(f.productTypes, e.productType) &&
    inList(f.setTypes, e.setType) &&
    inList(f.promoStamps, e.promoStamp) &&
    (!f.dexIds?.length || e.dexIds.some((d) => f.dexIds!.includes(d))) &&
    (!f.types?.length || e.types.some((t) => f.types!.includes(t)))
  );
}

function excludedBy(e: Entry, f: Lists): boolean {
  return (
    hitsList(f.setIds, e.setId) ||
    hitsList(f.seriesIds, e.seriesId) ||
    hitsList(f.rarities, e.rarity) ||
    hitsList(f.illustrators, e.illustrator) ||
    hitsList(f.productTypes, e.productType) ||
    hitsList(f.setTypes, e.setType) ||
    hitsList(f.promoStamps, e.promoStamp) ||
    (!!f.dexIds?.length && e.dexIds.some((d) => f.dexIds!.includes(d))) ||
    (!!f.types?.length && e.types.some((t) => f.types!.includes(t)))
  );
}

/** The catalogue filter, applied to an index entry exactly as the database query applies it. */
export function matchesFilter(e: Entry, f: IndexFilter): boolean {
  if (f.language && e.language !== f.language) return false;
  if (f.kind && e.kind !== f.kind) return false;
  if (f.nameContains && !e.nameNorm.includes(normalizeName(f.nameContains))) return false;
  if (f.releasedAfter && !(e.releaseDate && e.releaseDate >= f.releasedAfter)) return false;
  if (f.releasedBefore && !(e.releaseDate && e.releaseDate <= f.releasedBefore)) return false;
  if (f.promo === "only" && e.setType !== "promo") return false;
  if (f.promo === "exclude" && e.setType === "promo") return false;
  if (!matchesLists(e, f)) return false;
  return !(f.not && excludedBy(e, f.not));
}

function compareEntries(a: Entry, b: Entry, sort: Exclude<IndexSort, "relevance">): number {
  const bySet = () => a.setId.localeCompare(b.setId) || a.sortNumber - b.sortNumber || a.id.localeCompare(b.id);
  switch (sort) {
    case "release_desc":
      return b.releaseDate.localeCompare(a.releaseDate) || bySet();
    case "release_asc":
      return a.releaseDate.localeCompare(b.releaseDate) || bySet();
    case "name":
      return a.nameNorm.localeCompare(b.nameNorm) || a.id.localeCompare(b.id);
    case "number":
      return bySet();
    case "price_desc":
      return b.usd - a.usd || a.id.localeCompare(b.id);
    case "price_asc":
      return a.usd - b.usd || a.id.localeCompare(b.id);
  }
}
