import { spreads, BINDER_PAGES, type BinderLayout } from "@quorvel/domain";

// Where pockets go. Everything here is free of I/O: the service reads the binder and the
// catalogue, asks these functions for positions and writes what they answer, so that a dry
// run and the applied run are the same computation.

export type SortKey = { key: string; dir: "asc" | "desc" };
export type SectionStart =
  | { kind: "continue" | "next_page" | "next_spread" }
  | { kind: "page"; page: number; fixed?: boolean };

/** A card to plan: one catalogue item in one variant, with what the sorts and breaks read. */
export interface Candidate {
  itemId: string;
  variant: string;
  variantIndex: number;
  setId: string;
  seriesId: string;
  name: string;
  release: string;
  sortNumber: number;
  dex: number;
  rarity: string;
  usd: number | null;
  /** Set in a re-plan: the pocket this entry stands for. */
  slotId?: string;
}

export const candidateKey = (c: { itemId: string; variant: string }) => `${c.itemId}\u0000${c.variant}`;

function compareKey(a: Candidate, b: Candidate, key: string): number {
  switch (key) {
    case "dex":
      return a.dex - b.dex;
    case "name":
      return a.name < b.name ? -1 : a.name > b.name ? 1 : 0;
    case "release":
      return a.release < b.release ? -1 : a.release > b.release ? 1 : 0;
    case "set":
      return a.setId < b.setId ? -1 : a.setId > b.setId ? 1 : 0;
    case "number":
      return a.sortNumber - b.sortNumber;
    case "rarity":
      return a.rarity < b.rarity ? -1 : a.rarity > b.rarity ? 1 : 0;
    case "printing":
      return a.variantIndex - b.variantIndex;
    case "price":
      return (a.usd ?? -1) - (b.usd ?? -1);
    default:
      return 0;
  }
}

/** Sorts by the given keys; ties fall back to catalogue order, so the result never depends on input order. */
export function sortCandidates(list: Candidate[], keys: readonly SortKey[]): Candidate[] {
  const order: SortKey[] = [
    ...keys,
    { key: "release", dir: "asc" },
    { key: "set", dir: "asc" },
    { key: "number", dir: "asc" },
    { key: "printing", dir: "asc" },
  ];
  return [...list].sort((a, b) => {
    for (const { key, dir } of order) {
      const d = compareKey(a, b, key);
      if (d !== 0) return dir === "desc" ? -d : d;
    }
    const ka = candidateKey(a);
    const kb = candidateKey(b);
    return ka < kb ? -1 : ka > kb ? 1 : 0;
  });
}

export interface PlanLayout extends Pick<BinderLayout, "sideBySide" | "singleFirstPage" | "singleLastPage"> {
  perPage: number;
  /** Pockets the binder holds: its fixed pages, or as many as a binder can have. */
  capacity: number;
}

/** Pages that open a spread (their spread shows no earlier page). */
export function spreadStartPages(layout: PlanLayout): Set<number> {
  const starts = new Set<number>();
  for (const [left, right] of spreads(BINDER_PAGES.max, layout)) {
    const first = left ?? right;
    if (first !== null) starts.add(first);
  }
  return starts;
}

export interface Block {
  start: SectionStart;
  entries: Candidate[];
}

/**
 * Lays blocks of candidates out from `from` over the free positions (those not in
 * `occupied`). A block's start may move to the next page, the next spread or a given page;
 * with `breakBy` a new set or series opens a new spread. What does not fit is returned apart.
 */
export function layOut(
  blocks: readonly Block[],
  layout: PlanLayout,
  options: { from?: number; occupied?: ReadonlySet<number>; breakBy?: "none" | "set" | "series" } = {},
): { placed: Array<{ candidate: Candidate; position: number }>; overflow: Candidate[] } {
  const occupied = options.occupied ?? new Set<number>();
  const breakBy = options.breakBy ?? "none";
  const starts =
    breakBy !== "none" || blocks.some((b) => b.start.kind === "next_spread") ? spreadStartPages(layout) : null;
  const placed: Array<{ candidate: Candidate; position: number }> = [];
  const overflow: Candidate[] = [];
  let cursor = options.from ?? 0;
  let lastGroup: string | null = null;
  const nextPage = () => {
    if (cursor % layout.perPage !== 0) cursor = (Math.floor(cursor / layout.perPage) + 1) * layout.perPage;
  };
  const nextSpread = () => {
    nextPage();
    let page = cursor / layout.perPage;
    while (starts && page < BINDER_PAGES.max && !starts.has(page)) page += 1;
    cursor = page * layout.perPage;
  };
  for (const block of blocks) {
    if (placed.length > 0 || cursor > 0) {
      if (block.start.kind === "next_page") nextPage();
      else if (block.start.kind === "next_spread") nextSpread();
    }
    if (block.start.kind === "page") cursor = Math.max(cursor, (block.start.page - 1) * layout.perPage);
    for (const candidate of block.entries) {
      const group = breakBy === "set" ? candidate.setId : breakBy === "series" ? candidate.seriesId : null;
      if (group !== null && lastGroup !== null && group !== lastGroup) nextSpread();
      lastGroup = group;
      while (cursor < layout.capacity && occupied.has(cursor)) cursor += 1;
      if (cursor >= layout.capacity) {
        overflow.push(candidate);
        continue;
      }
      placed.push({ candidate, position: cursor });
      cursor += 1;
    }
  }
  return { placed, overflow };
}

export interface PlannedSlot {
  id: string;
  position: number;
  itemId: string;
  variant: string;
}

/**
 * A re-plan: every slot gets the position the rule gives its card, slots the rule no longer
 * names follow in their present order. When breaks would push cards out of a fixed binder
 * the cards are laid out without breaks instead.
 */
export function replan(
  slots: readonly PlannedSlot[],
  blocks: readonly Block[],
  layout: PlanLayout,
  breakBy: "none" | "set" | "series",
): Array<{ slotId: string; itemId: string; from: number; to: number }> {
  const byKey = new Map<string, PlannedSlot[]>();
  for (const slot of [...slots].sort((a, b) => a.position - b.position)) {
    const key = candidateKey(slot);
    byKey.set(key, [...(byKey.get(key) ?? []), slot]);
  }
  // Each slot is named once, by the first block that has its card; a card planned more than
  // once takes one entry per pocket.
  const claimed = new Set<string>();
  const entriesOf = (c: Candidate) => (byKey.get(candidateKey(c)) ?? []).map((slot) => ({ ...c, slotId: slot.id }));
  const ruleBlocks: Block[] = blocks.map((b) => ({
    start: b.start,
    entries: b.entries.flatMap((c) => {
      const key = candidateKey(c);
      if (!byKey.has(key) || claimed.has(key)) return [];
      claimed.add(key);
      return entriesOf(c);
    }),
  }));
  const rest = [...slots]
    .filter((s) => !claimed.has(candidateKey(s)))
    .sort((a, b) => a.position - b.position)
    .map((s) => ({ ...restCandidate(s), slotId: s.id }));
  const all = [...ruleBlocks, { start: { kind: "continue" } as SectionStart, entries: rest }];
  let { placed } = layOut(all, layout, { breakBy });
  if (placed.length < slots.length)
    ({ placed } = layOut([{ start: { kind: "continue" }, entries: all.flatMap((b) => b.entries) }], layout));
  const byId = new Map(slots.map((s) => [s.id, s]));
  return placed
    .map(({ candidate, position }) => ({ slot: byId.get(candidate.slotId as string) as PlannedSlot, to: position }))
    .filter(({ slot, to }) => slot.position !== to)
    .map(({ slot, to }) => ({ slotId: slot.id, itemId: slot.itemId, from: slot.position, to }))
    .sort((a, b) => a.to - b.to);
}

function restCandidate(s: PlannedSlot): Candidate {
  return {
    itemId: s.itemId,
    variant: s.variant,
    variantIndex: 0,
    setId: "",
    seriesId: "",
    name: "",
    release: "",
    sortNumber: 0,
    dex: 0,
    rarity: "",
    usd: null,
  };
}

export interface LooseCopy {
  id: string;
  itemId: string;
  variant: string;
  /** Units of the lot not yet in a pocket. */
  free: number;
}

/** Sort-in: each empty pocket, first to last, takes a free unit of a lot of its card and variant. */
export function sortIn(
  emptySlots: readonly PlannedSlot[],
  copies: readonly LooseCopy[],
): Array<{ slotId: string; position: number; itemId: string; copyId: string }> {
  const pool = new Map<string, LooseCopy[]>();
  for (const c of copies) {
    if (c.free <= 0) continue;
    const key = candidateKey(c);
    pool.set(key, [...(pool.get(key) ?? []), { ...c }]);
  }
  const out: Array<{ slotId: string; position: number; itemId: string; copyId: string }> = [];
  for (const slot of [...emptySlots].sort((a, b) => a.position - b.position)) {
    const lots = pool.get(candidateKey(slot));
    const lot = lots?.find((l) => l.free > 0);
    if (!lot) continue;
    lot.free -= 1;
    out.push({ slotId: slot.id, position: slot.position, itemId: slot.itemId, copyId: lot.id });
  }
  return out;
}
