import { z } from "zod";
import { PRICE_HISTORY_RANGES, priceRecord } from "../api";
import { itemKind } from "../vocab";

// The catalogue (/v1/catalog): items, sets, facets and price history.

/** A card's picture in two sizes: small for grids and lists, large for its page. */
export const cardPictures = z.object({ small: z.string(), large: z.string() });
/** The price of one printing of an item, raw and near mint. */
export const variantPrice = z.object({ variant: z.string(), usd: z.number().nullable(), eur: z.number().nullable() });
export type VariantPrice = z.infer<typeof variantPrice>;

export const catalogItem = z.object({
  id: z.string(),
  kind: itemKind,
  name: z.string(),
  language: z.string(),
  setId: z.string(),
  setName: z.string(),
  seriesId: z.string().nullable(),
  setType: z.string(),
  number: z.string().nullable(),
  rarity: z.string().nullable(),
  category: z.string().nullable(),
  illustrator: z.string().nullable(),
  hp: z.number().nullable(),
  stage: z.string().nullable(),
  dexIds: z.array(z.number()),
  types: z.array(z.string()),
  variants: z.array(z.string()),
  regulationMark: z.string().nullable(),
  productType: z.string().nullable(),
  barcode: z.string().nullable(),
  releaseDate: z.string().nullable(),
  price: priceRecord.nullable(),
  variantPrices: z.array(variantPrice).optional(),
  pictures: cardPictures.nullable().optional(),
});
export type CatalogItem = z.infer<typeof catalogItem>;

export const catalogSet = z.object({
  id: z.string(),
  name: z.string(),
  names: z.record(z.string(), z.string()),
  seriesId: z.string().nullable(),
  releaseDate: z.string().nullable(),
  officialCount: z.number().nullable(),
  cardCount: z.number(),
  abbreviation: z.string().nullable(),
  setType: z.string(),
  languages: z.array(z.string()),
  pictures: z.object({ symbol: z.string(), logo: z.string() }).nullable().optional(),
});
export type CatalogSet = z.infer<typeof catalogSet>;

export const itemPage = z.object({
  items: z.array(catalogItem),
  nextCursor: z.string().nullable(),
  total: z.number().int().optional(),
});
export type ItemPage = z.infer<typeof itemPage>;
export const itemDetail = catalogItem.extend({ set: catalogSet, sealedProducts: z.array(catalogItem) });
export type ItemDetail = z.infer<typeof itemDetail>;
export const setDetail = catalogSet.extend({ cards: z.array(catalogItem), sealed: z.array(catalogItem) });
export type SetDetail = z.infer<typeof setDetail>;
export const setList = z.object({ items: z.array(catalogSet) });
export const topItems = z.object({ items: z.array(catalogItem) });

export const facetValue = z.object({ value: z.string(), count: z.number().int() });
export const facets = z.object({
  series: z.array(z.object({ id: z.string(), name: z.string(), releaseDate: z.string().nullable() })),
  sets: z.array(catalogSet),
  rarities: z.array(facetValue),
  illustrators: z.array(facetValue),
  productTypes: z.array(facetValue),
  setTypes: z.array(facetValue),
  languages: z.array(facetValue),
  types: z.array(facetValue),
});
export type Facets = z.infer<typeof facets>;

export const pricePoint = z.object({ date: z.string(), usd: z.number().nullable(), eur: z.number().nullable() });
export const priceHistory = z.object({
  itemId: z.string(),
  range: z.enum(PRICE_HISTORY_RANGES),
  currency: z.string(),
  points: z.array(pricePoint),
});
export type PriceHistory = z.infer<typeof priceHistory>;
