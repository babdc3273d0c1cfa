import sharp, { type Sharp } from "sharp";
import {
  isConvex,
  type Point,
  type Quad,
  quadArea,
  rectToQuad,
  refineCorners,
  regionCorners,
  sideLengths,
  warp,
} from "./perspective";

// Finding the card in a photo without a model: the card is the largest region whose colour
// stands apart from the table around it. Where the region is a quadrilateral (a card seen flat
// or at a slant), its corners are mapped onto an upright card of the standard proportions, so
// the text reads level and unstretched. Otherwise its orientation comes from the region's
// second moments; the photo is turned upright by that angle and cut to the region.

const ANALYSIS_WIDTH = 320;
/** How far a pixel's colour must be from the background's to count as card. */
const COLOUR_DISTANCE = 48;
/** A region smaller than this share of the photo is not taken for a card. */
const MIN_AREA_SHARE = 0.04;
/** A region this large is the whole frame: the photo is already cut to the card. */
const FULL_FRAME_SHARE = 0.85;
/** A card's width over its height (63 × 88 mm). */
export const CARD_ASPECT = 63 / 88;
/** The straightened card's height in pixels is the photo's long side, within these bounds. */
const CARD_MIN_HEIGHT = 256;
const CARD_MAX_HEIGHT = 1400;
/** The table left around the straightened card, as a share of its height. */
export const CARD_MARGIN = 0.04;
/** The region must fill its corners' quadrilateral this closely to be taken for a card's outline. */
const QUAD_FILL_MIN = 0.85;
const QUAD_FILL_MAX = 1.15;
/** Long side over short side of a card seen at a slant; beyond these it is no card's outline. */
const QUAD_ASPECT_MIN = 1.05;
const QUAD_ASPECT_MAX = 2.4;

export interface Located {
  /** The upright card as PNG, or the whole photo when no card stood out from the background. */
  image: Buffer;
  quadFound: boolean;
}

export class InvalidImage extends Error {}

interface Mask {
  width: number;
  height: number;
  on: Uint8Array;
  background: [number, number, number];
}

/**
 * The card's region in a small copy of the image. The background is the given colour, or else
 * the median colour of the frame's outermost pixels.
 */
async function analyse(image: Sharp, background?: [number, number, number]): Promise<Mask> {
  const { data, info } = await image
    .resize({ width: ANALYSIS_WIDTH, withoutEnlargement: false })
    .removeAlpha()
    .raw()
    .toBuffer({ resolveWithObject: true });
  const { width, height } = info;
  const pixel = (i: number) => [data[i * 3]!, data[i * 3 + 1]!, data[i * 3 + 2]!] as const;
  const border: Array<readonly [number, number, number]> = [];
  for (let x = 0; x < width; x++) border.push(pixel(x), pixel((height - 1) * width + x));
  for (let y = 0; y < height; y++) border.push(pixel(y * width), pixel(y * width + width - 1));
  const median = (c: 0 | 1 | 2) => border.map((p) => p[c]).sort((a, b) => a - b)[border.length >> 1]!;
  const bg: [number, number, number] = background ?? [median(0), median(1), median(2)];
  const on = new Uint8Array(width * height);
  for (let i = 0; i < width * height; i++) {
    const [r, g, b] = pixel(i);
    const d = Math.abs(r - bg[0]!) + Math.abs(g - bg[1]!) + Math.abs(b - bg[2]!);
    on[i] = d > COLOUR_DISTANCE ? 1 : 0;
  }
  return { width, height, on: largestRegion(width, height, on), background: bg };
}

/** Keeps only the largest 4-connected region of the mask. */
function largestRegion(width: number, height: number, on: Uint8Array): Uint8Array {
  const label = new Int32Array(width * height);
  const stack: number[] = [];
  let best = 0;
  let bestSize = 0;
  let next = 0;
  for (let start = 0; start < on.length; start++) {
    if (!on[start] || label[start]) continue;
    next++;
    let size = 0;
    stack.push(start);
    label[start] = next;
    while (stack.length) {
      const i = stack.pop()!;
      size++;
      const x = i % width;
      const neighbours = [x > 0 ? i - 1 : -1, x < width - 1 ? i + 1 : -1, i - width, i + width];
      for (const n of neighbours) {
        if (n < 0 || n >= on.length || !on[n] || label[n]) continue;
        label[n] = next;
        stack.push(n);
      }
    }
    if (size > bestSize) {
      bestSize = size;
      best = next;
    }
  }
  const out = new Uint8Array(width * height);
  for (let i = 0; i < out.length; i++) out[i] = label[i] === best && best > 0 ? 1 : 0;
  return out;
}

function region(mask: Mask) {
  let n = 0;
  let sx = 0;
  let sy = 0;
  let minX = mask.width;
  let minY = mask.height;
  let maxX = -1;
  let maxY = -1;
  for (let y = 0; y < mask.height; y++)
    for (let x = 0; x < mask.width; x++) {
      if (!mask.on[y * mask.width + x]) continue;
      n++;
      sx += x;
      sy += y;
      minX = Math.min(minX, x);
      maxX = Math.max(maxX, x);
      minY = Math.min(minY, y);
      maxY = Math.max(maxY, y);
    }
  const cx = sx / Math.max(n, 1);
  const cy = sy / Math.max(n, 1);
  let mxx = 0;
  let myy = 0;
  let mxy = 0;
  for (let y = 0; y < mask.height; y++)
    for (let x = 0; x < mask.width; x++) {
      if (!mask.on[y * mask.width + x]) continue;
      mxx += (x - cx) ** 2;
      myy += (y - cy) ** 2;
      mxy += (x - cx) * (y - cy);
    }
  // The angle of the major axis from the vertical, in degrees, clockwise positive on screen.
  const major = 0.5 * Math.atan2(2 * mxy, mxx - myy);
  let tilt = (major * 180) / Math.PI - 90;
  if (tilt < -90) tilt += 180;
  if (tilt > 90) tilt -= 180;
  return { share: n / (mask.width * mask.height), minX, minY, maxX, maxY, tilt };
}

interface Raw {
  data: Buffer;
  width: number;
  height: number;
}

const fromRaw = (raw: Raw) => sharp(raw.data, { raw: { width: raw.width, height: raw.height, channels: 3 } });

async function toRaw(image: Sharp): Promise<Raw> {
  const { data, info } = await image.removeAlpha().raw().toBuffer({ resolveWithObject: true });
  return { data, width: info.width, height: info.height };
}

/** Decodes the photo (turning it by its orientation tag) and finds the card in it. */
export async function locateCard(bytes: Buffer): Promise<Located> {
  let photo: Raw;
  try {
    photo = await toRaw(sharp(bytes, { failOn: "error", limitInputPixels: 40_000_000 }).rotate());
  } catch {
    throw new InvalidImage("the image could not be decoded");
  }
  const whole = async (): Promise<Located> => ({
    image: await fromRaw(photo).png({ compressionLevel: 1 }).toBuffer(),
    quadFound: false,
  });
  const mask = await analyse(fromRaw(photo));
  const first = region(mask);
  if (first.share < MIN_AREA_SHARE || first.share > FULL_FRAME_SHARE) return whole();
  const quad = cardOutline(mask);
  if (quad) {
    const straight = await straighten(photo, quad, photo.width / mask.width, mask.background);
    if (straight) return { image: straight, quadFound: true };
  }
  // Turn the card upright (sharp turns clockwise), filling the corners with the background,
  // then measure it again and cut it out.
  const [r, g, b] = mask.background;
  const upright =
    Math.abs(first.tilt) > 0.5 ? await toRaw(fromRaw(photo).rotate(-first.tilt, { background: { r, g, b } })) : photo;
  const again = await analyse(fromRaw(upright), mask.background);
  const box = region(again);
  const scale = upright.width / again.width;
  const left = Math.max(0, Math.floor(box.minX * scale));
  const top = Math.max(0, Math.floor(box.minY * scale));
  const width = Math.min(upright.width - left, Math.ceil((box.maxX - box.minX + 1) * scale));
  const height = Math.min(upright.height - top, Math.ceil((box.maxY - box.minY + 1) * scale));
  if (width < 16 || height < 16) return whole();
  const image = await fromRaw(upright).extract({ left, top, width, height }).png({ compressionLevel: 1 }).toBuffer();
  return { image, quadFound: true };
}

/** The corners of the mask's region when it has a card's outline; null for any other shape. */
function cardOutline(mask: Mask): Quad | null {
  const { width, height, on } = mask;
  const xs: number[] = [];
  const ys: number[] = [];
  const outline: Point[] = [];
  for (let i = 0; i < on.length; i++) {
    if (!on[i]) continue;
    const x = i % width;
    const y = Math.floor(i / width);
    xs.push(x);
    ys.push(y);
    const inside = x > 0 && x < width - 1 && y > 0 && y < height - 1;
    if (!inside || !on[i - 1] || !on[i + 1] || !on[i - width] || !on[i + width]) outline.push({ x, y });
  }
  const rough = regionCorners(xs, ys);
  if (!rough || !isConvex(rough)) return null;
  const quad = refineCorners(rough, outline);
  if (!quad) return null;
  const fill = xs.length / quadArea(quad);
  const { long, short } = sideLengths(quad);
  if (fill < QUAD_FILL_MIN || fill > QUAD_FILL_MAX) return null;
  if (long / short < QUAD_ASPECT_MIN || long / short > QUAD_ASPECT_MAX) return null;
  return quad;
}

/**
 * The card cut out along its outline (corners in analysis pixels, `scale` photo pixels each)
 * and mapped onto an upright card of the standard proportions, as PNG.
 */
async function straighten(
  photo: Raw,
  quad: Quad,
  scale: number,
  background: [number, number, number],
): Promise<Buffer | null> {
  // The outline runs through the centres of the region's outermost pixels; the card's edge is
  // their outer edge, half a pixel further out from the middle.
  const mid = { x: quad.reduce((s, p) => s + p.x, 0) / 4, y: quad.reduce((s, p) => s + p.y, 0) / 4 };
  const corners = quad.map((p) => {
    const d = Math.hypot(p.x - mid.x, p.y - mid.y) || 1;
    const out = Math.SQRT1_2;
    return { x: (p.x + 0.5 + (out * (p.x - mid.x)) / d) * scale, y: (p.y + 0.5 + (out * (p.y - mid.y)) / d) * scale };
  }) as Quad;
  const height = Math.round(Math.min(CARD_MAX_HEIGHT, Math.max(CARD_MIN_HEIGHT, sideLengths(corners).long)));
  const width = Math.round(height * CARD_ASPECT);
  const map = rectToQuad(width, height, corners);
  if (!map) return null;
  const card = warp({ ...photo, channels: 3 }, map, width, height, background);
  // A rim of table around the card, as in a photo: the reader misses text that touches the edge.
  const margin = Math.round(height * CARD_MARGIN);
  const [r, g, b] = background;
  return sharp(card.data, { raw: { width, height, channels: 3 } })
    .extend({ top: margin, bottom: margin, left: margin, right: margin, background: { r, g, b } })
    .png({ compressionLevel: 1 })
    .toBuffer();
}
