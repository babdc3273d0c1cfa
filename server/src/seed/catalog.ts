import fs from "node:fs";
import path from "node:path";
import type { ItemTable, SetTable } from "../db/schema";
import { normalizeName } from "../modules/catalog/text";

// Reading the seed catalogue files (English and Japanese sets and cards) into catalogue
// rows, with the sealed products of each set.

interface RawSet {
  id: string;
  name: Record<string, string>;
  serie: string;
  releaseDate: string | Record<string, string>;
  cardCount: { official: number; total: number };
  abbreviation?: string;
}
type RawVariant = { type: string; subtype?: string; stamp?: string[] };
interface RawCard {
  id: string;
  setId: string;
  number: string;
  name: string;
  category: string;
  rarity?: string;
  illustrator?: string;
  dexId?: number[];
  hp?: number;
  types?: string[];
  stage?: string;
  variants?: RawVariant[] | Record<string, boolean>;
  regulationMark?: string;
}

export interface SeedCatalog {
  series: Array<{ id: string; name: string; release_date: string | null }>;
  sets: SetTable[];
  items: ItemTable[];
}

/**
 * Series of the digital mobile game: its cards were never printed, so they are no part of a
 * catalogue of cards people hold in their hands.
 */
export const DIGITAL_SERIES: readonly string[] = ["tcgp"];

/** The source writes "None" where a card has no rarity symbol; it has none, and reads as such. */
export function rarityOf(raw: string | undefined): string | null {
  return raw && raw !== "None" ? raw : null;
}

function readJson<T>(dir: string, file: string): T {
  return JSON.parse(fs.readFileSync(path.join(dir, file), "utf8")) as T;
}

export function variantsOf(raw: RawCard["variants"]): string[] {
  if (!raw) return ["normal"];
  const names: string[] = [];
  if (Array.isArray(raw)) {
    for (const v of raw)
      names.push(
        [v.type, v.subtype, ...(v.stamp ?? [])]
          .filter(Boolean)
          .join(":")
          .replace("1st-edition", "first-edition")
          .slice(0, 80),
      );
  } else {
    if (raw.normal) names.push("normal");
    if (raw.reverse) names.push("reverse");
    if (raw.holo) names.push("holo");
    if (raw.firstEdition) names.push(raw.holo ? "holo:first-edition" : "normal:first-edition");
  }
  const unique = [...new Set(names)];
  return unique.length ? unique : ["normal"];
}

export function setTypeOf(id: string, name: string): string {
  if (
    /promo|black star|プロモ/i.test(name) ||
    /-P$/.test(id) ||
    /^(svp|swshp|smp|xyp|bwp|hgssp|dpp|np|basep|mep)$/.test(id)
  )
    return "promo";
  if (/trainer kit|starter|deck|kit/i.test(name)) return "kit";
  if (
    /\.5$/.test(id) ||
    /collection|vault|celebrations|legends|shiny|galar|crown|fates|paldean|151|prismatic/i.test(name)
  )
    return "special";
  return "main";
}

/**
 * National Pokédex numbers as whole species numbers. The source writes a few forms with a
 * fraction (Rayquaza δ as 384.1); they belong to the species of the whole number.
 */
export function speciesOf(dexIds: number[] | undefined): number[] {
  return [...new Set((dexIds ?? []).map(Math.trunc).filter((d) => d >= 1 && d <= 5000))];
}

export function sortNumberOf(number: string): number {
  const m = /^(\D*)(\d+)/.exec(number);
  if (!m) return 1_000_000;
  // Prefixed numbers (TG01, SV001) sort after the plain ones of their set.
  return (m[1] ? 100_000 : 0) + Number(m[2]);
}

const SEALED_BY_SET_TYPE: Record<string, string[]> = {
  main: ["booster_box", "booster_pack", "etb", "bundle", "blister"],
  special: ["booster_pack", "etb", "collection_box", "tin"],
  kit: ["deck"],
  promo: [],
};
const SEALED_NAMES: Record<string, string> = {
  booster_box: "Booster Box",
  booster_pack: "Booster Pack",
  etb: "Elite Trainer Box",
  bundle: "Booster Bundle",
  tin: "Tin",
  blister: "Blister Pack",
  collection_box: "Collection Box",
  deck: "Theme Deck",
  other: "Product",
};

/** A valid EAN-13 derived from the item id, so each product scans to itself. */
export function barcodeFor(itemId: string): string {
  let h = 0;
  for (const ch of itemId) h = (h * 31 + ch.charCodeAt(0)) >>> 0;
  const body = `082${String(h).padStart(9, "0").slice(-9)}`;
  const sum = [...body].reduce((acc, d, i) => acc + Number(d) * (i % 2 === 0 ? 1 : 3), 0);
  return body + ((10 - (sum % 10)) % 10);
}

export function loadSeedCatalog(dir: string): SeedCatalog {
  const rawSeries = readJson<Array<{ id: string; name: string; releaseDate?: string }>>(dir, "series.json");
  const rawSets = readJson<RawSet[]>(dir, "sets.json").filter((s) => !DIGITAL_SERIES.includes(s.serie));
  const cardsEn = readJson<RawCard[]>(dir, "cards-en.json");
  const cardsJa = readJson<RawCard[]>(dir, "cards-ja.json");

  const counts = new Map<string, { en: number; ja: number }>();
  for (const [lang, cards] of [
    ["en", cardsEn],
    ["ja", cardsJa],
  ] as const) {
    for (const c of cards) {
      const entry = counts.get(c.setId) ?? { en: 0, ja: 0 };
      entry[lang]++;
      counts.set(c.setId, entry);
    }
  }

  const sets: SetTable[] = rawSets.map((s) => {
    const release =
      typeof s.releaseDate === "string"
        ? s.releaseDate
        : (s.releaseDate.en ?? s.releaseDate.ja ?? Object.values(s.releaseDate)[0] ?? null);
    const name = s.name.en ?? s.name.ja ?? Object.values(s.name)[0] ?? s.id;
    const c = counts.get(s.id) ?? { en: 0, ja: 0 };
    const languages = [...(c.en ? ["en"] : []), ...(c.ja ? ["ja"] : [])];
    return {
      id: s.id,
      name,
      names: JSON.stringify(s.name),
      series_id: s.serie,
      release_date: release,
      official_count: s.cardCount.official,
      total_count: s.cardCount.total,
      abbreviation: s.abbreviation ?? null,
      set_type: setTypeOf(s.id, name),
      languages: JSON.stringify(languages),
      card_count: c.en + c.ja,
    };
  });
  const setRow = new Map(sets.map((s) => [s.id, s]));

  const items: ItemTable[] = [];
  const seen = new Set<string>();
  for (const [language, cards] of [
    ["en", cardsEn],
    ["ja", cardsJa],
  ] as const) {
    for (const c of cards) {
      const set = setRow.get(c.setId);
      if (!set) continue;
      // The one card present in both files keeps its id in English and gets a suffix in Japanese.
      const id = seen.has(c.id) ? `${c.id}-${language}` : c.id;
      seen.add(id);
      const variants = variantsOf(c.variants);
      const stamp = Array.isArray(c.variants) ? (c.variants.flatMap((v) => v.stamp ?? [])[0] ?? null) : null;
      items.push({
        id,
        kind: "card",
        language,
        set_id: c.setId,
        series_id: set.series_id,
        set_type: set.set_type,
        release_date: set.release_date,
        number: c.number,
        sort_number: sortNumberOf(c.number),
        name: c.name,
        name_norm: normalizeName(c.name),
        category: c.category,
        rarity: rarityOf(c.rarity),
        illustrator: c.illustrator ?? null,
        hp: c.hp ?? null,
        stage: c.stage ?? null,
        dex_ids: JSON.stringify(speciesOf(c.dexId)),
        types: JSON.stringify(c.types ?? []),
        variants: JSON.stringify(variants),
        regulation_mark: c.regulationMark ?? null,
        product_type: null,
        barcode: null,
        promo_stamp: stamp,
        usd: null,
        eur: null,
        price_updated_at: null,
      });
    }
  }

  for (const set of sets) {
    const languages = JSON.parse(set.languages) as string[];
    if (!languages.length) continue;
    const language = languages[0];
    for (const type of SEALED_BY_SET_TYPE[set.set_type] ?? []) {
      // Elite Trainer Boxes are an English-market product.
      if (type === "etb" && language !== "en") continue;
      const id = `sealed-${set.id}-${type}`;
      const name = `${set.name} ${SEALED_NAMES[type]}`;
      items.push({
        id,
        kind: "sealed",
        language,
        set_id: set.id,
        series_id: set.series_id,
        set_type: set.set_type,
        release_date: set.release_date,
        number: null,
        sort_number: 2_000_000,
        name,
        name_norm: normalizeName(name),
        category: null,
        rarity: null,
        illustrator: null,
        hp: null,
        stage: null,
        dex_ids: "[]",
        types: "[]",
        variants: JSON.stringify(["sealed"]),
        regulation_mark: null,
        product_type: type,
        barcode: barcodeFor(id),
        promo_stamp: null,
        usd: null,
        eur: null,
        price_updated_at: null,
      });
    }
  }
  return {
    series: rawSeries
      .filter((s) => !DIGITAL_SERIES.includes(s.id))
      .map((s) => ({ id: s.id, name: s.name, release_date: s.releaseDate ?? null })),
    sets,
    items,
  };
}
