// Deciding when the camera sees a new card: small grey thumbnails of the guide frame are
// compared frame to frame; a card held still, textured, unlike the table top and unlike the
// last capture is sent.

export const SAMPLE_MS = 250;
export const THUMB_W = 16;
export const THUMB_H = 22;
export const STEADY_DIFF = 10;
export const STEADY_FRAMES = 2;
export const SAME_DIFF = 14;
export const MIN_TEXTURE = 12;
export const DUPLICATE_COOLDOWN_MS = 2_000;
export const REMEMBERED_BACKGROUNDS = 4;

export type Thumb = Uint8Array;

/** Grey levels of RGBA pixels. */
export function greyThumb(rgba: Uint8ClampedArray): Thumb {
  const out = new Uint8Array(rgba.length / 4);
  for (let i = 0; i < out.length; i++)
    out[i] = Math.round(0.299 * rgba[i * 4]! + 0.587 * rgba[i * 4 + 1]! + 0.114 * rgba[i * 4 + 2]!);
  return out;
}

const mean = (t: Thumb) => t.reduce((s, v) => s + v, 0) / t.length;

/** Mean difference after removing each thumbnail's mean: a change of brightness does not count. */
export function distance(a: Thumb, b: Thumb): number {
  if (a.length !== b.length || a.length === 0) return 255;
  const ma = mean(a);
  const mb = mean(b);
  let sum = 0;
  for (let i = 0; i < a.length; i++) sum += Math.abs(a[i]! - ma - (b[i]! - mb));
  return sum / a.length;
}

export function texture(t: Thumb): number {
  if (!t.length) return 0;
  const m = mean(t);
  return Math.sqrt(t.reduce((s, v) => s + (v - m) ** 2, 0) / t.length);
}

export type Decision = "moving" | "blank" | "background" | "same" | "send";

export class CaptureJudge {
  private previous: Thumb | null = null;
  private steady = 0;
  private backgrounds: Thumb[] = [];
  private lastSent: Thumb | null = null;
  private gap = false;
  private lastCard: { key: string; at: number } | null = null;

  decide(thumb: Thumb): Decision {
    const moved = !this.previous || distance(thumb, this.previous) > STEADY_DIFF;
    this.previous = thumb;
    if (moved) {
      this.steady = 0;
      return "moving";
    }
    this.steady++;
    if (this.steady < STEADY_FRAMES) return "moving";
    if (texture(thumb) < MIN_TEXTURE) {
      this.markGap();
      return "blank";
    }
    if (this.backgrounds.some((b) => distance(thumb, b) <= SAME_DIFF)) {
      this.markGap();
      return "background";
    }
    if (this.lastSent && distance(thumb, this.lastSent) <= SAME_DIFF) return "same";
    this.lastSent = thumb;
    return "send";
  }

  /**
   * What became of a sent capture: no card makes its view a remembered background; the same
   * card as last time is a duplicate unless the card was taken away meanwhile and 2 s passed.
   */
  result(thumb: Thumb, cardKey: string | null, now: number): "ignored" | "duplicate" | "new" {
    if (!cardKey) {
      this.backgrounds = [thumb, ...this.backgrounds].slice(0, REMEMBERED_BACKGROUNDS);
      this.markGap();
      return "ignored";
    }
    if (this.lastCard?.key === cardKey && !(this.gap && now - this.lastCard.at >= DUPLICATE_COOLDOWN_MS))
      return "duplicate";
    this.lastCard = { key: cardKey, at: now };
    this.gap = false;
    return "new";
  }

  private markGap() {
    this.gap = true;
    this.lastSent = null;
  }
}

/** The guide rectangle on screen mapped to video pixels (the preview covers its box). */
export function guideToVideo(
  guide: { left: number; top: number; width: number; height: number },
  box: { width: number; height: number },
  video: { width: number; height: number },
  padding: number,
) {
  const scale = Math.max(box.width / video.width, box.height / video.height);
  const marginX = (video.width * scale - box.width) / 2;
  const marginY = (video.height * scale - box.height) / 2;
  const padX = guide.width * padding;
  const padY = guide.height * padding;
  const left = guide.left - padX;
  const top = guide.top - padY;
  const x = Math.max(0, (left + marginX) / scale);
  const y = Math.max(0, (top + marginY) / scale);
  const width = Math.min((guide.width + 2 * padX) / scale, video.width - x);
  const height = Math.min((guide.height + 2 * padY) / scale, video.height - y);
  return { x, y, width, height };
}
