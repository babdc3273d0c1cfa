// Catalogue values in the user's language: variants, rarities, energy types, conditions and
// graders arrive as the catalogue's own words or codes and are shown through the message
// catalogue. A value this client does not know yet reads as written, never as a slug.
import { CARD_LANGUAGES } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";

type Names = Record<string, () => string>;

/** The message for a value, or null when this client has none for it. */
function named(table: Names, value: string): string | null {
  return Object.hasOwn(table, value) ? table[value]!() : null;
}

/** "first-edition" → "First edition": a slug read as words. */
const unslug = (value: string): string => value.replace(/[-_]+/g, " ").replace(/^./, (c) => c.toUpperCase());

const VARIANT_PARTS: Names = {
  normal: m.catalog_variant_normal,
  holo: m.catalog_variant_holo,
  reverse: m.catalog_variant_reverse,
  "reverse-holo": m.catalog_variant_reverse,
  "first-edition": m.catalog_stamp_first_edition,
  shadowless: m.catalog_stamp_shadowless,
  unlimited: m.catalog_stamp_unlimited,
  sealed: m.catalog_kind_sealed_one,
};

/** "holo:shadowless:first-edition" → "Holo · Shadowless · 1st edition". */
export function variantName(variant: string): string {
  return variant
    .split(":")
    .filter(Boolean)
    .map((part) => named(VARIANT_PARTS, part) ?? unslug(part))
    .join(" · ");
}

const RARITIES: Names = {
  common: m.names_rarity_common,
  uncommon: m.names_rarity_uncommon,
  rare: m.names_rarity_rare,
  "holo rare": m.names_rarity_holo_rare,
  "rare holo": m.names_rarity_holo_rare,
  "ultra rare": m.names_rarity_ultra_rare,
  "secret rare": m.names_rarity_secret_rare,
  "double rare": m.names_rarity_double_rare,
  "illustration rare": m.names_rarity_illustration_rare,
  "special illustration rare": m.names_rarity_special_illustration_rare,
  "hyper rare": m.names_rarity_hyper_rare,
  "shiny rare": m.names_rarity_shiny_rare,
  "shiny ultra rare": m.names_rarity_shiny_ultra_rare,
  "ace spec rare": m.names_rarity_ace_spec_rare,
  "radiant rare": m.names_rarity_radiant_rare,
  "amazing rare": m.names_rarity_amazing_rare,
  promo: m.names_rarity_promo,
};

/**
 * A rarity in the user's language, matched without regard to case ("Illustration rare" and
 * "Illustration Rare" are one rarity). No rarity, or the catalogue's "None", is null: a
 * collector should never read "None" as if it were a rarity.
 */
export function rarityName(rarity: string | null | undefined): string | null {
  const text = rarity?.trim();
  if (!text || text.toLowerCase() === "none") return null;
  return named(RARITIES, text.toLowerCase()) ?? text;
}

const TYPES: Names = {
  Grass: m.names_type_grass,
  Fire: m.names_type_fire,
  Water: m.names_type_water,
  Lightning: m.names_type_lightning,
  Psychic: m.names_type_psychic,
  Fighting: m.names_type_fighting,
  Darkness: m.names_type_darkness,
  Metal: m.names_type_metal,
  Colorless: m.names_type_colorless,
  Dragon: m.names_type_dragon,
  Fairy: m.names_type_fairy,
};

/** An energy type of a card ("Lightning" → "Elektro" in German). */
export const cardTypeName = (type: string): string => named(TYPES, type) ?? type;

const CONDITIONS: Names = {
  NM: m.catalog_condition_nm,
  LP: m.catalog_condition_lp,
  MP: m.catalog_condition_mp,
  HP: m.catalog_condition_hp,
  DMG: m.catalog_condition_dmg,
};

/** A card condition in full ("Near mint (NM)"). */
export const conditionName = (condition: string): string => named(CONDITIONS, condition) ?? condition;

const SEALED_CONDITIONS: Names = {
  mint: m.catalog_sealed_mint,
  damaged_box: m.catalog_sealed_damaged_box,
  no_shrink: m.catalog_sealed_no_shrink,
  opened: m.catalog_sealed_opened,
};

/** A sealed product's condition ("No shrink wrap"). */
export const sealedConditionName = (condition: string): string =>
  named(SEALED_CONDITIONS, condition) ?? unslug(condition);

/** A grading company: its own name (PSA, BGS, …), or "Other grader". */
export const graderName = (grader: string): string => (grader === "other" ? m.names_grader_other() : grader);

/** A card language by its own name ("日本語"), or its code in capitals when it is new to this client. */
export const cardLanguageName = (code: string): string =>
  CARD_LANGUAGES.find((l) => l.code === code)?.nativeName ?? code.toUpperCase();

/** What sets one copy of an item apart from another (a lot in My cards, a line of an offer). */
export interface CopyTraits {
  variant: string;
  language: string;
  condition: string;
  sealedCondition: string | null;
  grader: string | null;
  grade: number | null;
}

/** "NM · EN · Holo · Shadowless · 1st edition · PSA 10": one line that tells two copies apart. */
export function copyDescription(copy: CopyTraits): string {
  return [
    copy.sealedCondition ? sealedConditionName(copy.sealedCondition) : copy.condition,
    copy.language.toUpperCase(),
    variantName(copy.variant),
    copy.grader ? `${graderName(copy.grader)} ${copy.grade ?? ""}`.trim() : null,
  ]
    .filter(Boolean)
    .join(" · ");
}
