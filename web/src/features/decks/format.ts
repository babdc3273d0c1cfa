import type { DeckIssue } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";

const FORMATS: Record<string, () => string> = {
  standard: () => m.decks_format_standard(),
  expanded: () => m.decks_format_expanded(),
  unlimited: () => m.decks_format_unlimited(),
};
export const formatName = (f: string) => FORMATS[f]?.() ?? f;

const SECTIONS: Record<string, () => string> = {
  pokemon: () => m.decks_section_pokemon(),
  trainer: () => m.decks_section_trainer(),
  energy: () => m.decks_section_energy(),
};
export const sectionName = (s: string) => SECTIONS[s]?.() ?? s;

/** One rule problem of a deck, as a sentence. */
export function issueText(issue: DeckIssue): string {
  switch (issue.code) {
    case "deck_size":
      return m.decks_issue_size({ count: issue.count ?? 0, limit: issue.limit ?? 60 });
    case "too_many_copies":
      return m.decks_issue_copies({ name: issue.name ?? "", count: issue.count ?? 0, limit: issue.limit ?? 4 });
    case "not_in_format":
      return m.decks_issue_format({ name: issue.name ?? "" });
    case "no_basic_pokemon":
      return m.decks_issue_no_basic();
    case "not_a_card":
      return m.decks_issue_not_card({ name: issue.name ?? "" });
    default:
      return m.decks_issue_unknown({ id: issue.itemId ?? "" });
  }
}
