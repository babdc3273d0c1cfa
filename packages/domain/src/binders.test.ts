import { describe, expect, it } from "vitest";
import {
  binderPrice,
  clampSize,
  createBinderBody,
  shownPageCount,
  spreadOfPage,
  spreads,
  BINDER_PAGES,
  BINDER_ROWS,
  BINDER_COLS,
} from "./binders";

const pages = (list: ReturnType<typeof spreads>) =>
  list.map(([l, r]) => `(${l === null ? "-" : l + 1},${r === null ? "-" : r + 1})`).join(" ");

describe("binder spreads", () => {
  const cases = [
    { count: 7, first: false, last: false, want: "(1,2) (3,4) (5,6) (7,-)" },
    { count: 7, first: true, last: false, want: "(-,1) (2,3) (4,5) (6,7)" },
    { count: 6, first: false, last: true, want: "(1,2) (3,4) (5,-) (6,-)" },
    { count: 6, first: false, last: false, want: "(1,2) (3,4) (5,6)" },
    { count: 5, first: false, last: true, want: "(1,2) (3,4) (5,-)" },
    { count: 6, first: true, last: true, want: "(-,1) (2,3) (4,5) (6,-)" },
    { count: 1, first: true, last: true, want: "(-,1)" },
    { count: 0, first: false, last: false, want: "" },
  ];
  it.each(cases)("$count pages, single first $first, single last $last", ({ count, first, last, want }) => {
    expect(pages(spreads(count, { sideBySide: true, singleFirstPage: first, singleLastPage: last }))).toBe(want);
  });

  it("shows every page alone when not side by side or on a narrow screen", () => {
    const layout = { sideBySide: true, singleFirstPage: true, singleLastPage: false };
    expect(pages(spreads(3, layout, true))).toBe("(1,-) (2,-) (3,-)");
    expect(pages(spreads(3, { ...layout, sideBySide: false }))).toBe("(1,-) (2,-) (3,-)");
  });

  it("finds the spread of a page, and the last spread past the end", () => {
    const list = spreads(7, { sideBySide: true, singleFirstPage: true, singleLastPage: false });
    expect([0, 1, 2, 6, 40].map((p) => spreadOfPage(list, p))).toEqual([0, 1, 1, 3, 3]);
  });
});

describe("binder page count shown", () => {
  const base = { pageCount: null, sideBySide: true, singleFirstPage: false, singleLastPage: false };
  const cases = [
    { used: 4, layout: base, want: 6 },
    { used: 3, layout: base, want: 4 },
    { used: 0, layout: base, want: 2 },
    { used: 4, layout: { ...base, sideBySide: false }, want: 5 },
    { used: 3, layout: { ...base, singleFirstPage: true }, want: 5 },
    { used: 4, layout: { ...base, singleFirstPage: true }, want: 5 },
    { used: 4, layout: { ...base, singleLastPage: true }, want: 5 },
    { used: 3, layout: { ...base, singleLastPage: true }, want: 5 },
    { used: 12, layout: { ...base, pageCount: 40 }, want: 40 },
  ];
  it.each(cases)("$used used pages with $layout", ({ used, layout, want }) => {
    expect(shownPageCount(used, layout)).toBe(want);
  });

  it("completes the last spread exactly as the spreads lay it out", () => {
    for (const singleFirstPage of [false, true])
      for (const singleLastPage of [false, true])
        for (let used = 0; used < 12; used++) {
          const layout = { ...base, singleFirstPage, singleLastPage };
          const last = spreads(shownPageCount(used, layout), layout).at(-1);
          // The empty page after the used ones never leaves the last spread half empty, unless
          // the last page stands alone by choice.
          if (!singleLastPage) expect(last?.[1]).not.toBeNull();
        }
  });
});

describe("binder sizes and prices", () => {
  it.each([
    { value: 0, limits: BINDER_ROWS, want: 1 },
    { value: 9, limits: BINDER_COLS, want: 6 },
    { value: 800, limits: BINDER_PAGES, want: 500 },
    { value: "2.6", limits: BINDER_ROWS, want: 3 },
    { value: "", limits: BINDER_PAGES, want: 1 },
    { value: "abc", limits: BINDER_COLS, want: 1 },
  ])("clamps $value to $want", ({ value, limits, want }) => {
    expect(clampSize(value, limits)).toBe(want);
  });

  it("rounds sale prices up to the next multiple of 5 and keeps trade values", () => {
    expect(binderPrice(100, 80, "sale")).toBe(80);
    expect(binderPrice(101, 80, "sale")).toBe(85);
    expect(binderPrice(12.34, 100, "trade")).toBe(12.34);
    expect(binderPrice(0.3, 80, "sale")).toBe(5);
  });

  it("refuses a rule whose sort names a key twice", () => {
    const sort = [
      { key: "price", dir: "asc" },
      { key: "price", dir: "desc" },
    ];
    expect(createBinderBody.safeParse({ name: "A", ruleSortKeys: sort }).success).toBe(false);
  });
});
