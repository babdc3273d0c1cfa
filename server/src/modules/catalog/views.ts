import type { ItemTable, SetTable } from "../../db/schema";
import { json } from "../../http/util";
import { variantFactors } from "./variant-value";

/** Where card pictures and set symbols are served: the open card database's asset host by default. */
export const DEFAULT_PICTURE_HOST = "https://assets.tcgdex.net";
let pictureHost = DEFAULT_PICTURE_HOST;

/** Set once at start from the server's configuration, so a deployment can serve its own mirror. */
export function setPictureHost(host: string): void {
  pictureHost = host.replace(/\/+$/, "");
}

// Ids this catalogue renamed to keep them apart from an English set of the same id; the
// asset host knows them by their original id.
const assetSetId = (setId: string) => setId.replace(/-ja$/, "");
const segment = (text: string) => encodeURIComponent(text);

function setFolder(language: string, seriesId: string | null, setId: string): string | null {
  if (!seriesId) return null;
  return `${pictureHost}/${segment(language)}/${segment(seriesId)}/${segment(assetSetId(setId))}`;
}

/** The card's picture at the asset host: a small one for grids and a large one for its page. */
export function cardPictures(item: Pick<ItemTable, "kind" | "language" | "series_id" | "set_id" | "number">) {
  if (item.kind !== "card" || !item.number) return null;
  const folder = setFolder(item.language, item.series_id, item.set_id);
  if (!folder) return null;
  const card = `${folder}/${segment(item.number)}`;
  return { small: `${card}/low.webp`, large: `${card}/high.webp` };
}

export function setPictures(s: Pick<SetTable, "id" | "series_id" | "languages">) {
  const language = json<string[]>(s.languages, [])[0] ?? "en";
  const folder = setFolder(language, s.series_id, s.id);
  return folder ? { symbol: `${folder}/symbol.png`, logo: `${folder}/logo.png` } : null;
}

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

const cents = (amount: number | null, factor: number) =>
  amount === null ? null : Math.max(0.02, Math.round(amount * factor * 100) / 100);

/** The price of each printing of the item (raw, near mint), from the headline price. */
export function variantPrices(item: Pick<ItemTable, "usd" | "eur" | "variants" | "rarity" | "release_date">) {
  return variantFactors({
    variants: json<string[]>(item.variants, []),
    rarity: item.rarity,
    releaseDate: item.release_date,
  }).map(([variant, factor]) => ({ variant, usd: cents(item.usd, factor), eur: cents(item.eur, factor) }));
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
    variantPrices: variantPrices(item),
    pictures: cardPictures(item),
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
    pictures: setPictures(s),
  };
}
