import { describe, expect, it } from "vitest";
import type { BinderPages, Slot } from "./api";
import {
  applyMoves,
  arrowTarget,
  chunkRange,
  chunksOf,
  copyPrices,
  layoutFromForm,
  mergeChunks,
  movesFor,
  pocketsOfPage,
  swipeDirection,
} from "./model";

const slot = (id: string, position: number, perPage = 4): Slot =>
  ({
    id,
    position,
    page: Math.floor(position / perPage),
    itemId: id,
    variant: "normal",
    item: { name: id },
    copy: null,
  }) as Slot;

function binder(slots: Slot[]): BinderPages {
  const pages = new Map<number, Slot[]>();
  for (const s of slots) pages.set(s.page, [...(pages.get(s.page) ?? []), s]);
  return {
    binder: { pageRows: 2, pageCols: 2 },
    usedPages: Math.max(...slots.map((s) => s.page)) + 1,
    pages: [...pages].map(([index, list]) => ({ index, slots: list })),
  } as BinderPages;
}

describe("pocket moves on the cached pages", () => {
  const pages = binder([slot("a", 0), slot("b", 1), slot("c", 5)]);

  it("moves onto an empty pocket, or swaps with a planned one", () => {
    expect(movesFor(pages, pages.pages[0].slots[0], 3)).toEqual([{ slotId: "a", position: 3 }]);
    expect(movesFor(pages, pages.pages[0].slots[0], 1)).toEqual([
      { slotId: "a", position: 1 },
      { slotId: "b", position: 0 },
    ]);
    expect(movesFor(pages, pages.pages[0].slots[0], 0)).toEqual([]);
  });

  it("recomputes pages and used pages from the new positions", () => {
    const moved = applyMoves(pages, [{ slotId: "a", position: 9 }]);
    expect(moved.pages.map((p) => [p.index, p.slots.map((s) => s.id)])).toEqual([
      [0, ["b"]],
      [1, ["c"]],
      [2, ["a"]],
    ]);
    expect(moved.usedPages).toBe(3);
    expect(pocketsOfPage(moved, 2).map((p) => p.slot?.id ?? null)).toEqual([null, "a", null, null]);
  });
});

describe("pages read by range", () => {
  // Pockets of 2 × 2: chunk 0 holds pages 0–3 (positions 0–15), chunk 1 pages 4–7.
  const first = binder([slot("a", 0), slot("b", 13)]);
  const second = binder([slot("c", 17)]);

  it.each([
    { spreads: [[0, 1]], want: [0] },
    { spreads: [[3, 4]], want: [0, 1] },
    {
      spreads: [
        [null, 0],
        [1, 2],
      ],
      want: [0],
    },
    { spreads: [undefined, [7, null], [8, 9]], want: [1, 2] },
  ] as const)("the spreads $spreads read chunks $want", ({ spreads, want }) => {
    expect(chunksOf(spreads as never)).toEqual(want);
  });

  it("merges chunks into one view with the pages in order", () => {
    const merged = mergeChunks([second, undefined, first])!;
    expect(merged.pages.map((p) => p.index)).toEqual([0, 3, 4]);
    expect(mergeChunks([undefined])).toBeNull();
  });

  it("carries a pocket from one cached chunk into another, growing the binder's extent", () => {
    const moves = [{ slotId: "b", position: 30 }];
    const moving = [first.pages[1]!.slots[0]!];
    const left = applyMoves(first, moves, { range: chunkRange(0), moving });
    const right = applyMoves(second, moves, { range: chunkRange(1), moving });
    expect(left.pages.flatMap((p) => p.slots.map((s) => s.id))).toEqual(["a"]);
    expect(right.pages.map((p) => [p.index, p.slots.map((s) => `${s.id}@${s.position}`)])).toEqual([
      [4, ["c@17"]],
      [7, ["b@30"]],
    ]);
    expect([left.usedPages, right.usedPages]).toEqual([8, 8]);
  });
});

describe("paging gestures and keys", () => {
  it.each([
    { position: 0, key: "ArrowLeft", want: 0 },
    { position: 0, key: "ArrowRight", want: 1 },
    { position: 1, key: "ArrowDown", want: 3 },
    { position: 7, key: "ArrowDown", want: 7 },
    { position: 5, key: "ArrowUp", want: 3 },
  ])("$key from $position goes to $want", ({ position, key, want }) => {
    expect(arrowTarget(position, key, { pageRows: 2, pageCols: 2 }, 8)).toBe(want);
  });

  it.each([
    { dx: -80, dy: 10, want: 1 },
    { dx: 80, dy: -10, want: -1 },
    { dx: 30, dy: 0, want: 0 },
    { dx: 60, dy: 70, want: 0 },
  ])("a swipe of $dx by $dy turns $want", ({ dx, dy, want }) => {
    expect(swipeDirection(dx, dy)).toBe(want);
  });
});

describe("layout form and binder prices", () => {
  it("rounds and clamps what was typed", () => {
    const form = { sideBySide: true, singleFirstPage: false, singleLastPage: false };
    expect(layoutFromForm({ ...form, pageRows: "0", pageCols: "9", fixedPages: true, pageCount: "800" })).toMatchObject(
      {
        pageRows: 1,
        pageCols: 6,
        pageCount: 500,
      },
    );
    expect(
      layoutFromForm({ ...form, pageRows: "", pageCols: "3.4", fixedPages: false, pageCount: "12" }),
    ).toMatchObject({
      pageRows: 1,
      pageCols: 3,
      pageCount: null,
    });
  });

  it("values copies at the binder's percentages", () => {
    const settings = { openForTrade: true, upForSale: true, tradePercent: 90, salePercent: 80 };
    expect(copyPrices(101, settings)).toEqual({ trade: 90.9, sale: 85 });
    expect(copyPrices(101, { ...settings, openForTrade: false })).toEqual({ trade: null, sale: 85 });
    expect(copyPrices(null, settings)).toEqual({ trade: null, sale: null });
  });
});
