import { act } from "react";
import { createRoot } from "react-dom/client";
import { bench, describe } from "vitest";
import { DEFAULT_PLACEHOLDER_PREFS, spreads } from "@quorvel/domain";
import type { BinderPages, Slot } from "@/features/binders/api";
import { applyMoves } from "@/features/binders/model";
import { SpreadView } from "@/features/binders/spread-view";

// The time to draw one spread of a binder of 1,000 planned pockets (40 pages of 5 × 5, the
// first 600 with a copy), from nothing to the pockets on screen, and the moved pages a drag
// writes into the cache.
(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const PER_PAGE = 25;
const item = (i: number) => ({
  id: `sv1-${i}`,
  kind: "card" as const,
  name: `Card ${i}`,
  language: "en",
  setId: "sv1",
  setName: "Scarlet & Violet",
  seriesId: "sv",
  setType: "main",
  number: String(i),
  rarity: "Common",
  category: "Pokemon",
  illustrator: null,
  hp: 60,
  stage: "Basic",
  dexIds: [i],
  types: ["Grass"],
  variants: ["normal"],
  regulationMark: "G",
  productType: null,
  barcode: null,
  releaseDate: "2023-03-31",
  price: null,
});
const slots: Slot[] = Array.from({ length: 1000 }, (_, i) => ({
  id: `slot-${i}`,
  position: i,
  page: Math.floor(i / PER_PAGE),
  itemId: `sv1-${i}`,
  variant: "normal",
  item: item(i),
  copy:
    i < 600
      ? {
          id: `copy-${i}`,
          variant: "normal",
          language: "en",
          condition: "NM",
          sealedCondition: null,
          grader: null,
          grade: null,
          quantity: 1,
        }
      : null,
}));
const pages = {
  binder: { pageRows: 5, pageCols: 5, pageCount: 40, sideBySide: true, singleFirstPage: false, singleLastPage: false },
  usedPages: 40,
  pages: Array.from({ length: 40 }, (_, index) => ({
    index,
    slots: slots.slice(index * PER_PAGE, (index + 1) * PER_PAGE),
  })),
} as unknown as BinderPages;
const list = spreads(40, pages.binder);
const noop = () => {};

describe("binder spread", () => {
  let turn = 0;
  bench("draw one spread of 2 × 25 pockets", () => {
    const host = document.createElement("div");
    document.body.append(host);
    const root = createRoot(host);
    const spread = list[turn++ % list.length];
    act(() =>
      root.render(
        <SpreadView
          pages={pages}
          spread={spread}
          pocketCount={1000}
          prefs={DEFAULT_PLACEHOLDER_PREFS}
          onOpen={noop}
          onMove={noop}
          onTurn={noop}
          onShowPosition={noop}
        />,
      ),
    );
    act(() => root.unmount());
    host.remove();
  });

  bench("move a pocket in the cached pages", () => {
    applyMoves(pages, [
      { slotId: "slot-3", position: 998 },
      { slotId: "slot-998", position: 3 },
    ]);
  });
});
