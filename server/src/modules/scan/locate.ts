import sharp, { type Sharp } from "sharp";

// Finding the card in a photo without a model: the card is the largest region whose colour
// stands apart from the table around it. Its orientation comes from the region's second
// moments; the photo is turned upright by that angle and cut to the region.

const ANALYSIS_WIDTH = 320;
/** How far a pixel's colour must be from the background's to count as card. */
const COLOUR_DISTANCE = 48;
/** A region smaller than this share of the photo is not taken for a card. */
const MIN_AREA_SHARE = 0.04;
/** A region this large is the whole frame: the photo is already cut to the card. */
const FULL_FRAME_SHARE = 0.85;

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
}

async function analyse(image: Sharp): Promise<Mask> {
  const { data, info } = await image
    .clone()
    .resize({ width: ANALYSIS_WIDTH, withoutEnlargement: false })
    .removeAlpha()
    .raw()
    .toBuffer({ resolveWithObject: true });
  const { width, height } = info;
  const pixel = (i: number) => [data[i * 3]!, data[i * 3 + 1]!, data[i * 3 + 2]!] as const;
  // The background is the median colour of the frame's outermost pixels.
  const border: Array<readonly [number, number, number]> = [];
  for (let x = 0; x < width; x++) border.push(pixel(x), pixel((height - 1) * width + x));
  for (let y = 0; y < height; y++) border.push(pixel(y * width), pixel(y * width + width - 1));
  const median = (c: 0 | 1 | 2) => border.map((p) => p[c]).sort((a, b) => a - b)[border.length >> 1]!;
  const bg = [median(0), median(1), median(2)];
  const on = new Uint8Array(width * height);
  for (let i = 0; i < width * height; i++) {
    const [r, g, b] = pixel(i);
    const d = Math.abs(r - bg[0]!) + Math.abs(g - bg[1]!) + Math.abs(b - bg[2]!);
    on[i] = d > COLOUR_DISTANCE ? 1 : 0;
  }
  return { width, height, on: largestRegion(width, height, on) };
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

/** Decodes the photo (turning it by its orientation tag) and finds the card in it. */
export async function locateCard(bytes: Buffer): Promise<Located> {
  let photo: Sharp;
  let width: number;
  let height: number;
  try {
    photo = sharp(bytes, { failOn: "error", limitInputPixels: 40_000_000 }).rotate();
    const decoded = await photo.clone().png({ compressionLevel: 0 }).toBuffer({ resolveWithObject: true });
    photo = sharp(decoded.data);
    width = decoded.info.width;
    height = decoded.info.height;
  } catch {
    throw new InvalidImage("the image could not be decoded");
  }
  const first = region(await analyse(photo));
  if (first.share < MIN_AREA_SHARE || first.share > FULL_FRAME_SHARE)
    return { image: await photo.png().toBuffer(), quadFound: false };
  // Turn the card upright (sharp turns clockwise), then measure it again and cut it out.
  const upright =
    Math.abs(first.tilt) > 0.5
      ? sharp(await photo.rotate(-first.tilt, { background: "#000" }).png().toBuffer())
      : photo;
  const meta = await upright.metadata();
  const uw = meta.width ?? width;
  const uh = meta.height ?? height;
  const again = await analyse(upright);
  const box = region(again);
  const scale = uw / again.width;
  const left = Math.max(0, Math.floor(box.minX * scale));
  const top = Math.max(0, Math.floor(box.minY * scale));
  const cutWidth = Math.min(uw - left, Math.ceil((box.maxX - box.minX + 1) * scale));
  const cutHeight = Math.min(uh - top, Math.ceil((box.maxY - box.minY + 1) * scale));
  if (cutWidth < 16 || cutHeight < 16) return { image: await photo.png().toBuffer(), quadFound: false };
  const image = await upright.extract({ left, top, width: cutWidth, height: cutHeight }).png().toBuffer();
  return { image, quadFound: true };
}
