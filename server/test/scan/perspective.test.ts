import { describe, expect, it } from "vitest";
import {
  invert,
  type Point,
  project,
  type Quad,
  rectToQuad,
  refineCorners,
  regionCorners,
} from "../../src/modules/scan/perspective";

// A card's outline drawn as a mask: the pixels inside a quad, optionally with a round bump of
// glare over one edge, as the table-versus-card mask sees it.
function mask(quad: Quad, bump?: { x: number; y: number; r: number }) {
  const inside = (x: number, y: number) =>
    quad.every((a, i) => {
      const b = quad[(i + 1) % 4]!;
      return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) >= 0;
    }) ||
    (bump !== undefined && Math.hypot(x - bump.x, y - bump.y) <= bump.r);
  const xs: number[] = [];
  const ys: number[] = [];
  const on = new Set<string>();
  for (let y = 0; y < 240; y++)
    for (let x = 0; x < 320; x++)
      if (inside(x + 0.5, y + 0.5)) {
        xs.push(x);
        ys.push(y);
        on.add(`${x},${y}`);
      }
  const outline: Point[] = [];
  for (let i = 0; i < xs.length; i++) {
    const [x, y] = [xs[i]!, ys[i]!];
    if (![`${x - 1},${y}`, `${x + 1},${y}`, `${x},${y - 1}`, `${x},${y + 1}`].every((k) => on.has(k)))
      outline.push({ x, y });
  }
  return { xs, ys, outline };
}

// A card leaning away and turned a little: the top edge shorter than the bottom one.
const CARD: Quad = [
  { x: 130, y: 40 },
  { x: 205, y: 52 },
  { x: 225, y: 205 },
  { x: 95, y: 190 },
];
const off = (a: Quad, b: Quad) => Math.max(...a.map((p, i) => Math.hypot(p.x - b[i]!.x, p.y - b[i]!.y)));

describe("perspective", () => {
  it.each([
    ["a clean outline", undefined],
    ["glare spilling over the right edge", { x: 215, y: 90, r: 18 }],
  ])("finds the corners of %s in reading order", (_case, bump) => {
    const { xs, ys, outline } = mask(CARD, bump);
    const rough = regionCorners(xs, ys);
    expect(rough).not.toBeNull();
    const refined = refineCorners(rough!, outline);
    expect(refined).not.toBeNull();
    // Pixel (x, y) covers x to x + 1; the outline runs through the centres of the outermost
    // pixels, so the corners come out within about a pixel of the true ones.
    const centred = refined!.map((p) => ({ x: p.x + 0.5, y: p.y + 0.5 })) as Quad;
    expect(off(centred, CARD)).toBeLessThan(1);
  });

  it("maps the rectangle onto the quad and back", () => {
    const map = rectToQuad(63, 88, CARD)!;
    const back = invert(map)!;
    for (const [x, y] of [
      [0, 0],
      [63, 0],
      [63, 88],
      [0, 88],
      [31.5, 44],
    ] as const) {
      const there = project(map, x, y);
      const again = project(back, there.x, there.y);
      expect(again.x).toBeCloseTo(x, 6);
      expect(again.y).toBeCloseTo(y, 6);
    }
    expect(project(map, 63, 88)).toEqual({ x: expect.closeTo(225, 6), y: expect.closeTo(205, 6) });
  });
});
