// The sections of a binder's fill rule as the settings form edits them: each its own cards,
// where it starts and how it is sorted. The form keeps numbers as typed; saving checks them.
import { BINDER_PAGES, BINDER_SORT_PRESETS, clampSize, type BinderRecord, type CatalogFilter } from "@quorvel/domain";
import { type FilterFields, filterFields, filterOf } from "./rule-filter";

/** A binder is cut into at most this many sections. */
export const MAX_SECTIONS = 24;
export const SECTION_NAME_MAX = 60;

export type Section = BinderRecord["ruleSections"][number];
export type SortPreset = keyof typeof BINDER_SORT_PRESETS;
export type SectionStart = Section["start"]["kind"];

export type SectionDraft = FilterFields & {
  /** Stable across reordering, for React's keys. */
  key: string;
  name: string;
  start: SectionStart;
  page: string;
  fixed: boolean;
  /** "binder" sorts like the whole binder; "custom" keeps a stored sort the presets do not name. */
  sort: SortPreset | "binder" | "custom";
  base: CatalogFilter | null;
  customSort: Section["sort"];
};

let counter = 0;
const nextKey = () => `section-${++counter}`;

export function presetOf(sort: readonly { key: string; dir: string }[]): SortPreset | null {
  const text = JSON.stringify(sort);
  return (
    (Object.keys(BINDER_SORT_PRESETS) as SortPreset[]).find((p) => JSON.stringify(BINDER_SORT_PRESETS[p]) === text) ??
    null
  );
}

export function emptySection(): SectionDraft {
  return {
    key: nextKey(),
    name: "",
    ...filterFields(null),
    start: "continue",
    page: "1",
    fixed: false,
    sort: "binder",
    base: null,
    customSort: [],
  };
}

export function sectionDrafts(sections: readonly Section[] | undefined): SectionDraft[] {
  return (sections ?? []).map((s) => ({
    key: nextKey(),
    name: s.name,
    ...filterFields(s.filter),
    start: s.start.kind,
    page: String(s.start.kind === "page" ? s.start.page : 1),
    fixed: s.start.kind === "page" ? s.start.fixed : false,
    sort: s.sort.length === 0 ? "binder" : (presetOf(s.sort) ?? "custom"),
    base: s.filter,
    customSort: s.sort,
  }));
}

/** A section is complete with a name and at least one condition for its cards. */
export function sectionComplete(draft: SectionDraft): boolean {
  return draft.name.trim().length > 0 && filterOf(draft, draft.base) !== null;
}

/** The sections to save, or null while one of them is incomplete. */
export function sectionsToSave(drafts: readonly SectionDraft[]): Section[] | null {
  if (!drafts.every(sectionComplete)) return null;
  return drafts.slice(0, MAX_SECTIONS).map((d) => ({
    name: d.name.trim().slice(0, SECTION_NAME_MAX),
    filter: filterOf(d, d.base)!,
    start:
      d.start === "page" ? { kind: "page", page: clampSize(d.page, BINDER_PAGES), fixed: d.fixed } : { kind: d.start },
    sort: d.sort === "binder" ? [] : d.sort === "custom" ? d.customSort : [...BINDER_SORT_PRESETS[d.sort]],
  }));
}

/** The list with one section moved by one place up (-1) or down (1). */
export function moveSection(drafts: readonly SectionDraft[], index: number, by: -1 | 1): SectionDraft[] {
  const target = index + by;
  if (target < 0 || target >= drafts.length) return [...drafts];
  const next = [...drafts];
  [next[index], next[target]] = [next[target]!, next[index]!];
  return next;
}
