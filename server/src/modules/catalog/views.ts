import type { ItemTable, SetTable } from "../../db/schema";
import { json } from "../../http/util";

export function priceView(item: Pick<ItemTable, "usd" | "eur" | "price_updated_at">) {
  if (item.usd === null && item.eur === null) return null;
  return {
    usd: item.usd,
    source: "tcgplayer",
    basis: "market",
    flags: { estimatedFromCardmarket: false, allLanguages: false },
    cardmarket: item.eur === null ? null : { eur: item.eur, allLanguages: false },
    updatedAt: item.price_updated_at ?? undefined,
  };
}

export function itemView(item: ItemTable, setName: string) {
  return {
    id: item.id,
    kind: item.kind,
    name: item.name,
    language: item.language,
    setId: item.set_id,
    setName,
    seriesId: item.series_id,
    setType: item.set_type,
    number: item.number,
    rarity: item.rarity,
    category: item.category,
    illustrator: item.illustrator,
    hp: item.hp,
    stage: item.stage,
    dexIds: json<number[]>(item.dex_ids, []),
    types: json<string[]>(item.types, []),
    variants: json<string[]>(item.variants, []),
    regulationMark: item.regulation_mark,
    productType: item.product_type,
    barcode: item.barcode,
    releaseDate: item.release_date,
    price: priceView(item),
  };
}

export function setView(s: SetTable) {
  return {
    id: s.id,
    name: s.name,
    names: json<Record<string, string>>(s.names, {}),
    seriesId: s.series_id,
    releaseDate: s.release_date,
    officialCount: s.official_count,
    cardCount: s.card_count,
    abbreviation: s.abbreviation,
    setType: s.set_type,
    languages: json<string[]>(s.languages, []),
  };
}
