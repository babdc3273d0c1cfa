// What each printing of a card is worth against the item's headline printing (the plainest
// one: unlimited, non-holo where it exists). The item's stored price is the headline's; the
// other printings' prices follow from these factors, so they move together day by day.

export interface VariantValueInput {
  variants: string[];
  rarity: string | null;
  releaseDate: string | null;
}

const VINTAGE_BEFORE = "2004";

function rawFactor(variant: string, item: VariantValueInput, types: Set<string>): number {
  const [type, ...parts] = variant.split(":");
  const vintage = !!item.releaseDate && item.releaseDate < VINTAGE_BEFORE;
  const holo = type === "holo";
  const bulk = /^(common|uncommon)$/i.test(item.rarity ?? "");
  let factor = 1;
  // A holo printing of a card that also exists as a plain one is the scarcer of the two.
  if (holo && types.has("normal")) factor *= 2;
  if (type === "reverse") factor *= bulk ? 3 : 1.5;
  for (const part of parts) {
    if (/first-edition|1st/i.test(part)) factor *= vintage ? (holo ? 4 : 2.5) : 1.6;
    else if (part === "shadowless-red-cheek") factor *= 3;
    else if (part === "shadowless") factor *= holo ? 2.5 : 1.8;
    else if (part === "1999-2000-copyright") factor *= 1.15;
    else if (part === "no-rarity") factor *= 1.5;
    else if (part === "staff") factor *= 3;
    else if (/set-logo|pre-?release|poketour|player-rewards|pokemon-center|snowflake|25th|mcdonalds/.test(part))
      factor *= 1.4;
  }
  return factor;
}

/** Each of the item's variants with its price factor; the plainest printing is 1. */
export function variantFactors(item: VariantValueInput): Array<[variant: string, factor: number]> {
  const variants = item.variants.length ? item.variants : ["normal"];
  const types = new Set(variants.map((v) => v.split(":")[0]));
  const raw = variants.map((v) => [v, rawFactor(v, item, types)] as [string, number]);
  const floor = Math.min(...raw.map(([, f]) => f));
  return raw.map(([v, f]) => [v, f / floor]);
}

/** The factor of one variant; a variant the catalogue does not list counts as the headline. */
export function variantFactor(item: VariantValueInput, variant: string): number {
  return variantFactors(item).find(([v]) => v === variant)?.[1] ?? 1;
}
