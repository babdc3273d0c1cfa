import { DECK_RULES, type DeckFormat, type DeckIssue, type DeckSection } from "@quorvel/domain";

/** What the deck rules need to know of a card. */
export interface RuleCard {
  itemId: string;
  count: number;
  kind: string;
  name: string;
  category: string | null;
  stage: string | null;
  regulationMark: string | null;
  releaseDate: string | null;
}

const BASIC_ENERGY = /^(basic )?(grass|fire|water|lightning|psychic|fighting|darkness|metal|fairy) energy$/i;

export const isBasicEnergy = (c: Pick<RuleCard, "name" | "category">) =>
  c.category === "Energy" && BASIC_ENERGY.test(c.name.trim());

export function sectionOf(c: Pick<RuleCard, "category">): DeckSection {
  if (c.category === "Trainer") return "trainer";
  if (c.category === "Energy") return "energy";
  return "pokemon";
}

function legalIn(format: DeckFormat, c: RuleCard): boolean {
  if (format === "unlimited" || isBasicEnergy(c)) return true;
  if (format === "standard")
    return (DECK_RULES.standardMarks as readonly string[]).includes((c.regulationMark ?? "").toUpperCase());
  return !!c.releaseDate && c.releaseDate >= DECK_RULES.expandedFrom;
}

/**
 * The rule problems of a deck: its size, more copies of one name than allowed (basic Energy
 * is exempt), cards outside the format, a deck without a Basic Pokémon, and entries that are
 * not cards at all. Unknown ids are reported by the caller, who knows which ids it could not find.
 */
export function deckIssues(format: DeckFormat, cards: RuleCard[]): DeckIssue[] {
  const issues: DeckIssue[] = [];
  const total = cards.reduce((n, c) => n + c.count, 0);
  if (total !== DECK_RULES.deckSize) issues.push({ code: "deck_size", count: total, limit: DECK_RULES.deckSize });
  const byName = new Map<string, { name: string; count: number }>();
  for (const c of cards) {
    if (c.kind !== "card") {
      issues.push({ code: "not_a_card", itemId: c.itemId, name: c.name });
      continue;
    }
    if (!legalIn(format, c)) issues.push({ code: "not_in_format", itemId: c.itemId, name: c.name });
    if (isBasicEnergy(c)) continue;
    const key = c.name.trim().toLowerCase();
    const entry = byName.get(key) ?? { name: c.name, count: 0 };
    entry.count += c.count;
    byName.set(key, entry);
  }
  for (const { name, count } of byName.values())
    if (count > DECK_RULES.copiesPerName)
      issues.push({ code: "too_many_copies", name, count, limit: DECK_RULES.copiesPerName });
  if (total > 0 && !cards.some((c) => c.category === "Pokemon" && c.stage === "Basic"))
    issues.push({ code: "no_basic_pokemon" });
  return issues;
}
