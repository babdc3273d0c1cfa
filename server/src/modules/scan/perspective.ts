// Perspective correction: the four corners of a card seen at a slant, and the projective map
// that straightens the card to a flat, upright rectangle.

export interface Point {
  x: number;
  y: number;
}
/** Corners in the order top-left, top-right, bottom-right, bottom-left. */
export type Quad = [Point, Point, Point, Point];
/** A 3 × 3 projective map in row order, its last entry 1. */
export type Homography = number[];

export interface RawImage {
  data: Uint8Array;
  width: number;
  height: number;
  channels: number;
}

/**
 * The corners of a roughly rectangular region, from its pixels: along the region's long axis
 * (pointing down the picture) and its short axis (pointing right), each corner is the pixel
 * furthest out along one diagonal. Perspective leaves the long axis close to the card's own,
 * so the corners come out in the card's reading order, the card held upright.
 */
export function regionCorners(xs: ArrayLike<number>, ys: ArrayLike<number>): Quad | null {
  const n = xs.length;
  if (n < 16) return null;
  let cx = 0;
  let cy = 0;
  for (let i = 0; i < n; i++) {
    cx += xs[i]!;
    cy += ys[i]!;
  }
  cx /= n;
  cy /= n;
  let mxx = 0;
  let myy = 0;
  let mxy = 0;
  for (let i = 0; i < n; i++) {
    const dx = xs[i]! - cx;
    const dy = ys[i]! - cy;
    mxx += dx * dx;
    myy += dy * dy;
    mxy += dx * dy;
  }
  const angle = 0.5 * Math.atan2(2 * mxy, mxx - myy);
  // The long axis, turned to point down the picture; the short axis a quarter turn from it.
  let [ax, ay] = [Math.cos(angle), Math.sin(angle)];
  if (ay < 0 || (ay === 0 && ax < 0)) [ax, ay] = [-ax, -ay];
  const [bx, by] = [ay, -ax];
  const best = [-Infinity, -Infinity, -Infinity, -Infinity];
  const corners: Point[] = [
    { x: 0, y: 0 },
    { x: 0, y: 0 },
    { x: 0, y: 0 },
    { x: 0, y: 0 },
  ];
  for (let i = 0; i < n; i++) {
    const dx = xs[i]! - cx;
    const dy = ys[i]! - cy;
    const down = dx * ax + dy * ay;
    const right = dx * bx + dy * by;
    // Top-left, top-right, bottom-right, bottom-left.
    const scores = [-down - right, right - down, down + right, down - right];
    for (let c = 0; c < 4; c++) {
      if (scores[c]! > best[c]!) {
        best[c] = scores[c]!;
        corners[c] = { x: xs[i]!, y: ys[i]! };
      }
    }
  }
  return corners as Quad;
}

interface Line {
  /** A point on the line and its unit direction. */
  px: number;
  py: number;
  dx: number;
  dy: number;
}

/** The line closest to the points (least squares across the line, not along one axis). */
function fitLine(points: Point[]): Line | null {
  if (points.length < 4) return null;
  let px = 0;
  let py = 0;
  for (const p of points) {
    px += p.x;
    py += p.y;
  }
  px /= points.length;
  py /= points.length;
  let sxx = 0;
  let syy = 0;
  let sxy = 0;
  for (const p of points) {
    sxx += (p.x - px) ** 2;
    syy += (p.y - py) ** 2;
    sxy += (p.x - px) * (p.y - py);
  }
  const angle = 0.5 * Math.atan2(2 * sxy, sxx - syy);
  return { px, py, dx: Math.cos(angle), dy: Math.sin(angle) };
}

function intersect(a: Line, b: Line): Point | null {
  const det = a.dx * b.dy - a.dy * b.dx;
  if (Math.abs(det) < 1e-9) return null;
  const t = ((b.px - a.px) * b.dy - (b.py - a.py) * b.dx) / det;
  return { x: a.px + t * a.dx, y: a.py + t * a.dy };
}

/** Share of each side, at either end, left out of its line fit: the card's rounded corners. */
const CORNER_SHARE = 0.12;
/**
 * How far from the rough side (a share of its length, at least a few pixels) an outline point
 * may lie to count as that edge: the rough corners can sit on a bump of glare beside the card.
 */
const SIDE_BAND = 0.15;
const SIDE_BAND_MIN = 3;
/** Outline points this close (in pixels) to a candidate line support it. */
const EDGE_TOLERANCE = 1.5;
/** Candidate lines tried per side. */
const LINE_TRIES = 120;

/**
 * The straight line most of the points lie on: lines through pairs of points are tried, the
 * one with most points near it wins, and it is then fitted to those points. A curved run of
 * points (glare or a finger over the edge) supports no line for long, so it does not pull.
 */
function dominantLine(points: Point[]): Line | null {
  if (points.length < 4) return null;
  let seed = 12345;
  const pick = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return points[seed % points.length]!;
  };
  let best: Point[] = [];
  for (let i = 0; i < LINE_TRIES; i++) {
    const a = pick();
    const b = pick();
    const length = Math.hypot(b.x - a.x, b.y - a.y);
    if (length < 4) continue;
    const near = points.filter(
      (p) => Math.abs((p.x - a.x) * (b.y - a.y) - (p.y - a.y) * (b.x - a.x)) / length <= EDGE_TOLERANCE,
    );
    if (near.length > best.length) best = near;
  }
  return fitLine(best.length >= 4 ? best : points);
}

/**
 * The quad's corners moved to where the card's straight edges meet, each edge found among the
 * outline points near a side of the quad, away from its ends; rounded corners and a bump of
 * glare on the edge do not pull the corners.
 */
export function refineCorners(quad: Quad, outline: Point[]): Quad | null {
  const sides: Point[][] = [[], [], [], []];
  for (const p of outline) {
    let best = -1;
    let bestDistance = Infinity;
    for (let k = 0; k < 4; k++) {
      const a = quad[k]!;
      const b = quad[(k + 1) % 4]!;
      const lx = b.x - a.x;
      const ly = b.y - a.y;
      const length2 = lx * lx + ly * ly;
      const t = ((p.x - a.x) * lx + (p.y - a.y) * ly) / length2;
      if (t < CORNER_SHARE || t > 1 - CORNER_SHARE) continue;
      const d = Math.abs((p.x - a.x) * ly - (p.y - a.y) * lx) / Math.sqrt(length2);
      if (d > Math.max(SIDE_BAND_MIN, SIDE_BAND * Math.sqrt(length2))) continue;
      if (d < bestDistance) {
        bestDistance = d;
        best = k;
      }
    }
    if (best >= 0) sides[best]!.push(p);
  }
  const lines: Line[] = [];
  for (const points of sides) {
    const line = dominantLine(points);
    if (!line) return null;
    lines.push(line);
  }
  const corners: Point[] = [];
  // Corner k joins the side before it (k - 1) and the side after it (k).
  for (let k = 0; k < 4; k++) {
    const corner = intersect(lines[(k + 3) % 4]!, lines[k]!);
    if (!corner) return null;
    corners.push(corner);
  }
  const refined = corners as Quad;
  return isConvex(refined) ? refined : null;
}

/** Twice the signed area of the quad (positive when its corners run clockwise on screen). */
function signedArea2(q: Quad): number {
  let sum = 0;
  for (let i = 0; i < 4; i++) {
    const a = q[i]!;
    const b = q[(i + 1) % 4]!;
    sum += a.x * b.y - b.x * a.y;
  }
  return sum;
}

/** Whether the quad is convex with its corners in clockwise order. */
export function isConvex(q: Quad): boolean {
  for (let i = 0; i < 4; i++) {
    const a = q[i]!;
    const b = q[(i + 1) % 4]!;
    const c = q[(i + 2) % 4]!;
    if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) <= 0) return false;
  }
  return true;
}

export const quadArea = (q: Quad) => Math.abs(signedArea2(q)) / 2;

const distance = (a: Point, b: Point) => Math.hypot(a.x - b.x, a.y - b.y);

/** The lengths of the quad's long sides (left and right) and short sides (top and bottom). */
export function sideLengths(q: Quad): { long: number; short: number } {
  return {
    long: Math.max(distance(q[0], q[3]), distance(q[1], q[2])),
    short: Math.max(distance(q[0], q[1]), distance(q[3], q[2])),
  };
}

/** Solves a x = b by Gaussian elimination with partial pivoting; null when singular. */
function solve(a: number[][], b: number[]): number[] | null {
  const n = b.length;
  const m = a.map((row, i) => [...row, b[i]!]);
  for (let col = 0; col < n; col++) {
    let pivot = col;
    for (let r = col + 1; r < n; r++) if (Math.abs(m[r]![col]!) > Math.abs(m[pivot]![col]!)) pivot = r;
    if (Math.abs(m[pivot]![col]!) < 1e-12) return null;
    [m[col], m[pivot]] = [m[pivot]!, m[col]!];
    for (let r = 0; r < n; r++) {
      if (r === col) continue;
      const f = m[r]![col]! / m[col]![col]!;
      for (let c = col; c <= n; c++) m[r]![c]! -= f * m[col]![c]!;
    }
  }
  return m.map((row, i) => row[n]! / row[i]!);
}

/** The projective map taking the corners of the rectangle `width` × `height` to the quad's. */
export function rectToQuad(width: number, height: number, quad: Quad): Homography | null {
  const from: Point[] = [
    { x: 0, y: 0 },
    { x: width, y: 0 },
    { x: width, y: height },
    { x: 0, y: height },
  ];
  const a: number[][] = [];
  const b: number[] = [];
  for (let i = 0; i < 4; i++) {
    const { x: u, y: v } = from[i]!;
    const { x, y } = quad[i]!;
    a.push([u, v, 1, 0, 0, 0, -u * x, -v * x]);
    b.push(x);
    a.push([0, 0, 0, u, v, 1, -u * y, -v * y]);
    b.push(y);
  }
  const h = solve(a, b);
  return h ? [...h, 1] : null;
}

/** The map that undoes `h`. */
export function invert(h: Homography): Homography | null {
  const [a, b, c, d, e, f, g, i, k] = h as [number, number, number, number, number, number, number, number, number];
  const det = a * (e * k - f * i) - b * (d * k - f * g) + c * (d * i - e * g);
  if (Math.abs(det) < 1e-12) return null;
  const inv = [
    e * k - f * i,
    c * i - b * k,
    b * f - c * e,
    f * g - d * k,
    a * k - c * g,
    c * d - a * f,
    d * i - e * g,
    b * g - a * i,
    a * e - b * d,
  ];
  return inv.map((v) => v / inv[8]!);
}

export function project(h: Homography, x: number, y: number): Point {
  const w = h[6]! * x + h[7]! * y + h[8]!;
  return { x: (h[0]! * x + h[1]! * y + h[2]!) / w, y: (h[3]! * x + h[4]! * y + h[5]!) / w };
}

/**
 * A `width` × `height` image whose every pixel is read from `source` where `map` sends it,
 * blending the four nearest source pixels; pixels that land outside take `fill`.
 */
export function warp(source: RawImage, map: Homography, width: number, height: number, fill: number[]): RawImage {
  const { data, width: sw, height: sh, channels } = source;
  const out = new Uint8Array(width * height * channels);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const p = project(map, x + 0.5, y + 0.5);
      const sx = p.x - 0.5;
      const sy = p.y - 0.5;
      const o = (y * width + x) * channels;
      if (!(sx >= -0.5 && sy >= -0.5 && sx <= sw - 0.5 && sy <= sh - 0.5)) {
        for (let c = 0; c < channels; c++) out[o + c] = fill[c] ?? 0;
        continue;
      }
      const x0 = Math.max(0, Math.min(sw - 1, Math.floor(sx)));
      const y0 = Math.max(0, Math.min(sh - 1, Math.floor(sy)));
      const x1 = Math.min(sw - 1, x0 + 1);
      const y1 = Math.min(sh - 1, y0 + 1);
      const fx = Math.max(0, Math.min(1, sx - x0));
      const fy = Math.max(0, Math.min(1, sy - y0));
      const i00 = (y0 * sw + x0) * channels;
      const i10 = (y0 * sw + x1) * channels;
      const i01 = (y1 * sw + x0) * channels;
      const i11 = (y1 * sw + x1) * channels;
      for (let c = 0; c < channels; c++) {
        const top = data[i00 + c]! + (data[i10 + c]! - data[i00 + c]!) * fx;
        const bottom = data[i01 + c]! + (data[i11 + c]! - data[i01 + c]!) * fx;
        out[o + c] = Math.round(top + (bottom - top) * fy);
      }
    }
  }
  return { data: out, width, height, channels };
}
