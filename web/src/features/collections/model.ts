// The arithmetic of the collection screens: which cards a tab and search show in which order,
// the stored choices of the list and the page, and the binders a split proposes.
import type { CatalogFilter, CollectionSort } from "@quorvel/domain";
import type { CoverageCard } from "./api";

export const INACTIVE_OPEN_KEY = "quorvel:collections:inactive-open";
export { DEFAULT_SORT, sortKey } from "./index";

export type CollectionTab = "all" | "owned" | "missing" | "unassigned" | "overlaps" | "copies";

/** The cards a tab shows: `unassigned`, `overlaps` and `copies` list every card like `all`. */
export function visibleCards(
  cards: readonly CoverageCard[],
  tab: CollectionTab,
  q: string | undefined,
  sort: CollectionSort,
) {
  const words = (q ?? "").trim().toLowerCase();
  const shown = cards.filter((c) => {
    if (tab === "owned" && c.owned === 0) return false;
    if (tab === "missing" && c.owned >= c.wanted) return false;
    if (!words) return true;
    return `${c.name} ${c.setName} ${c.number ?? ""}`.toLowerCase().includes(words);
  });
  return sortCards(shown, sort);
}

const timeOf = (t: CoverageCard["addedAt"]) => (t ? new Date(t as unknown as string | Date).getTime() : 0);
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: "base" });

export function sortCards(cards: CoverageCard[], sort: CollectionSort): CoverageCard[] {
  const list = [...cards];
  const price = (c: CoverageCard) => c.usd ?? -1;
  switch (sort) {
    case "name":
      return list.sort((a, b) => collator.compare(a.name, b.name));
    case "dex":
      return list.sort((a, b) => (a.dexIds[0] ?? 99_999) - (b.dexIds[0] ?? 99_999) || collator.compare(a.name, b.name));
    case "price-desc":
      return list.sort((a, b) => price(b) - price(a));
    case "price-asc":
      return list.sort((a, b) => price(a) - price(b));
    case "release":
      return list.sort((a, b) => (b.releaseDate ?? "").localeCompare(a.releaseDate ?? ""));
    case "added":
      return list.sort((a, b) => timeOf(b.addedAt) - timeOf(a.addedAt));
    default:
      return list; // the server's set order
  }
}

// ---------------------------------------------------------------------------------------
// Split into binders

export type SplitLang = "en" | "ja" | "both";
export interface SpeciesCount {
  dexId: number;
  name: string | null;
  count: number;
}
export interface SplitState {
  groups: number[][];
  everythingElse: boolean;
  promos: boolean;
  languages: SplitLang[];
}
export interface ProposedBinder {
  name: string;
  rule: CatalogFilter;
  ruleLang: SplitLang;
}

const NAME_MAX = 60;
const speciesName = (s: SpeciesCount | undefined, dexId: number) => s?.name ?? `#${dexId}`;

/** "Pikachu & Raichu", or the first three and " +N" for more. */
export function groupName(dexIds: readonly number[], species: readonly SpeciesCount[]): string {
  const names = dexIds.map((id) =>
    speciesName(
      species.find((s) => s.dexId === id),
      id,
    ),
  );
  if (names.length <= 3) return names.join(" & ");
  return `${names.slice(0, 3).join(" & ")} +${names.length - 3}`;
}

/** The dialog's first proposal, from the collection's species and languages. */
export function initialSplit(species: readonly SpeciesCount[], languages: readonly string[]): SplitState {
  const top = [...species].sort((a, b) => b.count - a.count)[0];
  const both = languages.includes("en") && languages.includes("ja");
  const single = languages.length === 1 && (languages[0] === "en" || languages[0] === "ja");
  return {
    groups: top ? [[top.dexId]] : [],
    everythingElse: species.length > 1,
    promos: true,
    languages: both ? ["en", "ja"] : single ? [languages[0] as SplitLang] : ["both"],
  };
}

/** The binders a split proposes, per language in order, each name cut to the binder name limit. */
export function proposeBinders(state: SplitState, species: readonly SpeciesCount[]): ProposedBinder[] {
  const grouped = state.groups.filter((g) => g.length > 0);
  const inGroups = grouped.flat();
  const promo = state.promos ? ({ promo: "exclude" } as const) : {};
  const out: ProposedBinder[] = [];
  for (const lang of state.languages) {
    const suffix = lang === "both" ? "" : ` · ${lang === "en" ? "EN" : "JP"}`;
    const named = (name: string) => `${name}${suffix}`.slice(0, NAME_MAX);
    for (const group of grouped)
      out.push({ name: named(groupName(group, species)), rule: { dexIds: group, ...promo }, ruleLang: lang });
    if (state.everythingElse) {
      const rest = species.filter((s) => !inGroups.includes(s.dexId));
      if (rest.length > 0 || inGroups.length === 0) {
        const name =
          rest.length >= 1 && rest.length <= 3
            ? rest.map((s) => speciesName(s, s.dexId)).join(" & ")
            : "Everything else";
        const rule: CatalogFilter = inGroups.length ? { not: { dexIds: inGroups }, ...promo } : { ...promo };
        out.push({ name: named(name), rule, ruleLang: lang });
      }
    }
    if (state.promos) out.push({ name: named("Promos"), rule: { promo: "only" }, ruleLang: lang });
  }
  return out;
}

/** Pages a binder will need: its fixed count, else the cards over the pockets per page, at least 1. */
export function pageEstimate(cards: number, layout: { pageRows: number; pageCols: number; pageCount: number | null }) {
  if (layout.pageCount !== null) return layout.pageCount;
  return Math.max(1, Math.ceil(cards / (layout.pageRows * layout.pageCols)));
}
