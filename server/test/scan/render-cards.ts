import sharp, { type OverlayOptions } from "sharp";
import { invert, rectToQuad, warp } from "../../src/modules/scan/perspective";

// Photos of card faces for the recognition tests and the benchmark: a face drawn from
// catalogue data (name, collector number with the set size, a set mark), laid on a table top
// at an angle, then blurred and given a glare spot, as a phone or webcam would see it.

export interface CardFace {
  name: string;
  number: string;
  setTotal: number;
  setMark: string;
}

export interface Shot {
  angle: number;
  blur: number;
  glare: boolean;
  /** Where the glare sits, as a fraction of the face height (0 top, 1 bottom). */
  glareAt?: number;
  background: "wood" | "cloth" | "dark";
  /**
   * The card leans away from the camera: its top edge is this share of the width narrower on
   * each side, and nearer the bottom by half that share of the height.
   */
  skew?: number;
}

const FACE_W = 630;
const FACE_H = 880;

const escapeXml = (text: string) =>
  text.replace(/[&<>"']/g, (c) => ({ "&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&apos;" })[c]!);

function faceSvg(face: CardFace): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${FACE_W}" height="${FACE_H}">
  <rect x="0" y="0" width="${FACE_W}" height="${FACE_H}" rx="28" fill="#f2d64b"/>
  <rect x="24" y="24" width="${FACE_W - 48}" height="${FACE_H - 48}" rx="12" fill="#f7f1dc"/>
  <text x="52" y="92" font-family="DejaVu Sans" font-weight="bold" font-size="46" fill="#1a1a1a">${escapeXml(face.name)}</text>
  <rect x="52" y="120" width="${FACE_W - 104}" height="380" fill="#7aa7c7"/>
  <circle cx="230" cy="300" r="110" fill="#e98c3a"/>
  <rect x="52" y="530" width="${FACE_W - 104}" height="220" fill="#ece3c6"/>
  <text x="72" y="600" font-family="DejaVu Sans" font-size="24" fill="#555">Deals damage to the defending card.</text>
  <text x="72" y="640" font-family="DejaVu Sans" font-size="24" fill="#555">Flip a coin until you get tails.</text>
  <text x="52" y="820" font-family="DejaVu Sans" font-weight="bold" font-size="30" fill="#1a1a1a">${escapeXml(face.number)}/${face.setTotal}</text>
  <text x="${FACE_W - 52}" y="820" text-anchor="end" font-family="DejaVu Sans" font-size="26" fill="#444">${escapeXml(face.setMark)}</text>
</svg>`;
}

const BACKGROUNDS: Record<Shot["background"], string> = {
  wood: `<rect width="100%" height="100%" fill="#8a6240"/><g stroke="#6f4d31" stroke-width="6" opacity="0.6">
    <line x1="0" y1="120" x2="1400" y2="160"/><line x1="0" y1="420" x2="1400" y2="380"/><line x1="0" y1="800" x2="1400" y2="840"/></g>`,
  cloth: `<rect width="100%" height="100%" fill="#2f5d3a"/>`,
  dark: `<rect width="100%" height="100%" fill="#202024"/>`,
};

/** One photo of the face as JPEG bytes, 1280 × 960. */
export async function renderShot(face: CardFace, shot: Shot): Promise<Buffer> {
  const W = 1280;
  const H = 960;
  let flat: Buffer = await sharp(Buffer.from(faceSvg(face)))
    .resize({ height: 700 })
    .ensureAlpha()
    .png()
    .toBuffer();
  if (shot.skew) flat = await lean(flat, shot.skew);
  const faceImage = await sharp(flat)
    .rotate(shot.angle, { background: { r: 0, g: 0, b: 0, alpha: 0 } })
    .png()
    .toBuffer();
  const meta = await sharp(faceImage).metadata();
  const left = Math.round((W - meta.width!) / 2);
  const top = Math.round((H - meta.height!) / 2);
  const layers: OverlayOptions[] = [{ input: faceImage, left, top }];
  if (shot.glare) {
    const gy = Math.round(top + meta.height! * (shot.glareAt ?? 0.3));
    const glare = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}">
      <defs><radialGradient id="g"><stop offset="0" stop-color="#fff" stop-opacity="0.75"/>
      <stop offset="1" stop-color="#fff" stop-opacity="0"/></radialGradient></defs>
      <ellipse cx="${W / 2 + 60}" cy="${gy}" rx="170" ry="110" fill="url(#g)"/></svg>`;
    layers.push({ input: Buffer.from(glare), left: 0, top: 0 });
  }
  const background = `<svg xmlns="http://www.w3.org/2000/svg" width="${W}" height="${H}">${BACKGROUNDS[shot.background]}</svg>`;
  const composed = await sharp(Buffer.from(background)).composite(layers).png().toBuffer();
  let image = sharp(composed);
  if (shot.blur > 0) image = image.blur(shot.blur);
  return image.jpeg({ quality: 85 }).toBuffer();
}

/** The face seen in perspective, leaning away: a trapezoid on a transparent ground. */
async function lean(png: Buffer, skew: number): Promise<Buffer> {
  const { data, info } = await sharp(png).raw().toBuffer({ resolveWithObject: true });
  const { width: w, height: h } = info;
  const toPhoto = rectToQuad(w, h, [
    { x: skew * w, y: (skew * h) / 2 },
    { x: w - skew * w, y: (skew * h) / 2 },
    { x: w, y: h },
    { x: 0, y: h },
  ]);
  const toFace = toPhoto && invert(toPhoto);
  if (!toFace) throw new Error("the skew leaves no card to draw");
  const seen = warp({ data, width: w, height: h, channels: 4 }, toFace, w, h, [0, 0, 0, 0]);
  return sharp(seen.data, { raw: { width: w, height: h, channels: 4 } })
    .png()
    .toBuffer();
}
