import type { DB } from "../../db/database";
import { json } from "../../http/util";
import { normalizeName } from "../catalog/text";

// Finding the catalogue item an exported row means. The set (by code or by name in any
// language) and the card number identify a card best; the name confirms it or, without a
// set, finds it alone when only one card carries it. Every answer says how sure it is.

// Long id lists are read in slices so that no database meets its parameter limit.
const CHUNK = 500;
/** At or above this a match is taken as it is; below it, down to `CHECK_FROM`, the user is asked to look. */
export const SURE_FROM = 85;
export const CHECK_FROM = 50;

export interface RowKeys {
  name: string;
  setCode: string;
  setName: string;
  number: string;
  language: string | null;
}

export interface MatchedItem {
  id: string;
  name: string;
  number: string | null;
  setId: string;
  setName: string;
  language: string;
  variants: string[];
}

export type MatchResult =
  | { item: MatchedItem; confidence: number; message: string | null }
  | { item: null; confidence: 0; message: string };

interface SetEntry {
  id: string;
  name: string;
  languages: string[];
}

interface ItemRow {
  id: string;
  name: string;
  name_norm: string;
  number: string | null;
  set_id: string;
  language: string;
  variants: string;
}

/** "004/102" and "4" are the same card number; letters are compared in capitals. */
export function normalizeNumber(text: string): string {
  const own = text.trim().split("/")[0]!.trim().toUpperCase();
  return /^\d+$/.test(own) ? String(Number(own)) : own.replace(/^([A-Z]*)0+(\d)/, "$1$2");
}

const key = (text: string) =>
  normalizeName(text)
    .replace(/[^\p{L}\p{N}]+/gu, " ")
    .trim();

export class CatalogMatcher {
  private constructor(
    private readonly setsByKey: Map<string, SetEntry[]>,
    private readonly itemsBySet: Map<string, ItemRow[]>,
    private readonly itemsByName: Map<string, ItemRow[]>,
    private readonly setNames: Map<string, string>,
  ) {}

  /** Reads the sets and the items the rows can mean, in a handful of queries for any number of rows. */
  static async load(db: DB, rows: RowKeys[]): Promise<CatalogMatcher> {
    const sets = await db.selectFrom("sets").select(["id", "name", "names", "abbreviation", "languages"]).execute();
    const setsByKey = new Map<string, SetEntry[]>();
    const setNames = new Map<string, string>();
    const index = (k: string, s: SetEntry) => {
      if (!k) return;
      const list = setsByKey.get(k) ?? [];
      if (!list.some((e) => e.id === s.id)) list.push(s);
      setsByKey.set(k, list);
    };
    for (const s of sets) {
      const entry = { id: s.id, name: s.name, languages: json<string[]>(s.languages, []) };
      setNames.set(s.id, s.name);
      index(key(s.id), entry);
      if (s.abbreviation) index(key(s.abbreviation), entry);
      index(key(s.name), entry);
      for (const name of Object.values(json<Record<string, string>>(s.names, {}))) index(key(name), entry);
    }
    const matcher = new CatalogMatcher(setsByKey, new Map(), new Map(), setNames);
    const setIds = new Set<string>();
    const names = new Set<string>();
    for (const row of rows) {
      for (const s of matcher.setsOf(row)) setIds.add(s.id);
      if (row.name) names.add(normalizeName(row.name));
    }
    const columns = ["id", "name", "name_norm", "number", "set_id", "language", "variants"] as const;
    const ids = [...setIds];
    for (let i = 0; i < ids.length; i += CHUNK) {
      const items = await db
        .selectFrom("items")
        .select(columns)
        .where("set_id", "in", ids.slice(i, i + CHUNK))
        .execute();
      for (const item of items) push(matcher.itemsBySet, item.set_id, item);
    }
    const wanted = [...names];
    for (let i = 0; i < wanted.length; i += CHUNK) {
      const items = await db
        .selectFrom("items")
        .select(columns)
        .where("name_norm", "in", wanted.slice(i, i + CHUNK))
        .execute();
      for (const item of items) push(matcher.itemsByName, item.name_norm, item);
    }
    return matcher;
  }

  private setsOf(row: RowKeys): SetEntry[] {
    const found = [
      ...(row.setCode ? (this.setsByKey.get(key(row.setCode)) ?? []) : []),
      ...(row.setName ? (this.setsByKey.get(key(row.setName)) ?? []) : []),
    ];
    const unique = [...new Map(found.map((s) => [s.id, s])).values()];
    // A Japanese row means the Japanese printing of a set that exists in both.
    const inLanguage = row.language ? unique.filter((s) => s.languages.includes(row.language!)) : [];
    return inLanguage.length ? inLanguage : unique;
  }

  match(row: RowKeys): MatchResult {
    const name = row.name ? key(row.name) : "";
    const number = row.number ? normalizeNumber(row.number) : "";
    if (!name && !(number && (row.setCode || row.setName))) return { item: null, confidence: 0, message: "no_name" };
    const sets = this.setsOf(row);
    const sameName = (i: ItemRow) => !!name && key(i.name) === name;
    const nameFits = (i: ItemRow) => !name || sameName(i) || key(i.name).includes(name) || name.includes(key(i.name));
    if (sets.length) {
      const inSets = sets.flatMap((s) => this.itemsBySet.get(s.id) ?? []);
      if (number) {
        const byNumber = inSets.filter((i) => i.number !== null && normalizeNumber(i.number) === number);
        const fitting = byNumber.filter(nameFits);
        if (fitting.length) return this.found(fitting, fitting.some(sameName) || !name ? 100 : 90, null);
        if (byNumber.length) return this.found(byNumber, 70, "name_differs");
      }
      const named = inSets.filter(sameName);
      if (named.length === 1) return this.found(named, number ? 75 : 90, number ? "number_differs" : null);
      if (named.length > 1) return this.found(named, 60, "several_printings");
      if (!name) return { item: null, confidence: 0, message: "no_match" };
    } else if ((row.setCode || row.setName) && !name) {
      return { item: null, confidence: 0, message: "unknown_set" };
    }
    // No set to go by (or nothing in it fits): the name alone, narrowed by the number.
    let named = this.itemsByName.get(normalizeName(row.name)) ?? [];
    if (row.language) {
      const inLanguage = named.filter((i) => i.language === row.language);
      if (inLanguage.length) named = inLanguage;
    }
    if (number) {
      const byNumber = named.filter((i) => i.number !== null && normalizeNumber(i.number) === number);
      if (byNumber.length === 1) return this.found(byNumber, sets.length ? 70 : 80, "set_not_found");
      if (byNumber.length > 1) return { item: null, confidence: 0, message: "ambiguous" };
    }
    if (named.length === 1) return this.found(named, 70, "set_not_found");
    if (named.length > 1) return { item: null, confidence: 0, message: "ambiguous" };
    return {
      item: null,
      confidence: 0,
      message: sets.length || !(row.setCode || row.setName) ? "no_match" : "unknown_set",
    };
  }

  private found(items: ItemRow[], confidence: number, message: string | null): MatchResult {
    const i = items[0]!;
    return {
      item: {
        id: i.id,
        name: i.name,
        number: i.number,
        setId: i.set_id,
        setName: this.setNames.get(i.set_id) ?? i.set_id,
        language: i.language,
        variants: json<string[]>(i.variants, []),
      },
      confidence,
      message,
    };
  }
}

function push<T>(map: Map<string, T[]>, k: string, value: T): void {
  const list = map.get(k);
  if (list) list.push(value);
  else map.set(k, [value]);
}
