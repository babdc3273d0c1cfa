// The arithmetic behind the binder screens: pockets of a page, moves applied to cached
// pages, the layout form's rounding, the price of a copy at a binder's percentage and what
// the paging gestures mean. Free of React so that it tests on its own.
import {
  BINDER_COLS,
  BINDER_PAGES,
  BINDER_PROPOSED_PAGES,
  BINDER_ROWS,
  binderPrice,
  clampSize,
  pageOf,
  perPage,
  type BinderLayout,
  type Spread,
} from "@quorvel/domain";
import type { BinderPages, Slot } from "./api";

export type Move = { slotId: string; position: number };

/** The pockets of one page in reading order: the slot planned there, or null for an empty pocket. */
export function pocketsOfPage(pages: BinderPages, page: number): Array<{ position: number; slot: Slot | null }> {
  const size = perPage(pages.binder);
  const slots = pages.pages.find((p) => p.index === page)?.slots ?? [];
  const byPosition = new Map(slots.map((s) => [s.position, s]));
  return Array.from({ length: size }, (_, i) => {
    const position = page * size + i;
    return { position, slot: byPosition.get(position) ?? null };
  });
}

/** A page range of a binder, first and last page index included. */
export type PageRange = { from: number; to: number };

/** Pages read in one request; a spread and the spreads beside it take one to three of them. */
export const PAGES_PER_CHUNK = 4;

export const chunkOf = (page: number) => Math.floor(page / PAGES_PER_CHUNK);
export const chunkRange = (chunk: number): PageRange => ({
  from: chunk * PAGES_PER_CHUNK,
  to: chunk * PAGES_PER_CHUNK + PAGES_PER_CHUNK - 1,
});

/** The chunks holding the pages of the given spreads, in order, each once. */
export function chunksOf(shown: ReadonlyArray<Spread | undefined>): number[] {
  const chunks = new Set<number>();
  for (const spread of shown) for (const page of spread ?? []) if (page !== null) chunks.add(chunkOf(page));
  return [...chunks].sort((a, b) => a - b);
}

/** Chunks read separately as one view of the binder: the newest record, the pages in order. */
export function mergeChunks(chunks: ReadonlyArray<BinderPages | undefined>): BinderPages | null {
  const loaded = chunks.filter((c): c is BinderPages => c !== undefined);
  if (!loaded.length) return null;
  const newest = loaded.reduce((a, b) => (b.binder.updatedAt > a.binder.updatedAt ? b : a));
  const pages = loaded.flatMap((c) => c.pages).sort((a, b) => a.index - b.index);
  return { ...newest, pages };
}

/**
 * Cached pages with moves applied: new positions, pages recomputed from the pockets per page.
 * For a cached range of pages, `moving` holds the moved pockets wherever they were read: a
 * pocket carried into the range joins it and one carried out leaves it.
 */
export function applyMoves(
  pages: BinderPages,
  moves: readonly Move[],
  options: { range?: PageRange; moving?: readonly Slot[] } = {},
): BinderPages {
  const size = perPage(pages.binder);
  const to = new Map(moves.map((m) => [m.slotId, m.position]));
  const own = pages.pages.flatMap((p) => p.slots);
  const moving = options.moving ?? own.filter((s) => to.has(s.id));
  const range = options.range ?? { from: 0, to: Number.POSITIVE_INFINITY };
  const moved = moving.map((s) => {
    const position = to.get(s.id) ?? s.position;
    return { ...s, position, page: pageOf(position, size) };
  });
  const slots = [
    ...own.filter((s) => !to.has(s.id)),
    ...moved.filter((s) => s.page >= range.from && s.page <= range.to),
  ].sort((a, b) => a.position - b.position);
  const byPage = new Map<number, Slot[]>();
  for (const s of slots) byPage.set(s.page, [...(byPage.get(s.page) ?? []), s]);
  // The whole binder knows its last pocket; a range only learns that it grew, and the refetch
  // after the move tells the rest.
  const usedPages = options.range
    ? Math.max(pages.usedPages, ...moved.map((s) => s.page + 1))
    : (slots.at(-1)?.page ?? -1) + 1;
  return { ...pages, usedPages, pages: [...byPage].map(([index, list]) => ({ index, slots: list })) };
}

/**
 * The moves that take a pocket to a target position: onto an empty pocket it simply moves,
 * onto a planned one the two change places.
 */
export function movesFor(pages: BinderPages, slot: Slot, target: number): Move[] {
  if (slot.position === target) return [];
  const other = pages.pages.flatMap((p) => p.slots).find((s) => s.position === target);
  return other
    ? [
        { slotId: slot.id, position: target },
        { slotId: other.id, position: slot.position },
      ]
    : [{ slotId: slot.id, position: target }];
}

/** The pocket an arrow key leads to from `position`, within the binder's pockets. */
export function arrowTarget(
  position: number,
  key: string,
  layout: Pick<BinderLayout, "pageCols" | "pageRows">,
  pocketCount: number,
): number {
  const step = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -layout.pageCols, ArrowDown: layout.pageCols }[key] ?? 0;
  return Math.min(pocketCount - 1, Math.max(0, position + step));
}

/** Dragging by touch starts after a still press: this long, moving at most this far. */
export const TOUCH_HOLD_MS = 220;
export const TOUCH_SLOP_PX = 6;
/** A horizontal swipe this long (and more sideways than up or down) turns the page. */
export const SWIPE_MIN_PX = 50;

/** -1 back, 1 forward, 0 no swipe. */
export function swipeDirection(dx: number, dy: number): -1 | 0 | 1 {
  if (Math.abs(dx) < SWIPE_MIN_PX || Math.abs(dx) < Math.abs(dy) * 1.5) return 0;
  return dx < 0 ? 1 : -1;
}

/** The layout form's values as the server takes them: sizes rounded and clamped. */
export function layoutFromForm(form: {
  pageRows: unknown;
  pageCols: unknown;
  fixedPages: boolean;
  pageCount: unknown;
  sideBySide: boolean;
  singleFirstPage: boolean;
  singleLastPage: boolean;
}): BinderLayout {
  return {
    pageRows: clampSize(form.pageRows, BINDER_ROWS),
    pageCols: clampSize(form.pageCols, BINDER_COLS),
    pageCount: form.fixedPages ? clampSize(form.pageCount ?? BINDER_PROPOSED_PAGES, BINDER_PAGES) : null,
    sideBySide: form.sideBySide,
    singleFirstPage: form.singleFirstPage,
    singleLastPage: form.singleLastPage,
  };
}

/** A copy's price in a binder open for trade or up for sale, in the shown currency. */
export function copyPrices(
  market: number | null,
  binder: { openForTrade: boolean; upForSale: boolean; tradePercent: number; salePercent: number },
): { trade: number | null; sale: number | null } {
  if (market === null) return { trade: null, sale: null };
  return {
    trade: binder.openForTrade ? binderPrice(market, binder.tradePercent, "trade") : null,
    sale: binder.upForSale ? binderPrice(market, binder.salePercent, "sale") : null,
  };
}
