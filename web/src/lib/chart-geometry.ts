// Where the points of a line chart fall in an SVG box: shared by every chart over time, so
// that they scale, pad and handle a flat or one-point series alike.

export type DatedAmount = { date: string; amount: number };
export type PlottedPoint = DatedAmount & { x: number; y: number };
export type LineGeometry = { points: PlottedPoint[]; path: string; min: number; max: number };

const round = (n: number) => Math.round(n * 10) / 10;

/**
 * Places the series in a box of `width` × `height` (with `pad` around it). A flat series is
 * drawn in the middle of the box instead of dividing by a zero range. `bounds` puts several
 * series drawn in one box on the same scale.
 */
export function lineGeometry(
  series: DatedAmount[],
  width: number,
  height: number,
  pad = 8,
  bounds?: { min: number; max: number; from: number; to: number },
): LineGeometry | null {
  if (!series.length) return null;
  const amounts = series.map((p) => p.amount);
  const times = series.map((p) => Date.parse(p.date));
  const min = bounds?.min ?? Math.min(...amounts);
  const max = bounds?.max ?? Math.max(...amounts);
  const t0 = bounds?.from ?? Math.min(...times);
  const span = (bounds?.to ?? Math.max(...times)) - t0;
  const innerW = width - 2 * pad;
  const innerH = height - 2 * pad;
  const points = series.map((p, i) => {
    const x = pad + (span > 0 ? ((times[i]! - t0) / span) * innerW : innerW / 2);
    const y = pad + (max > min ? (1 - (p.amount - min) / (max - min)) * innerH : innerH / 2);
    return { ...p, x: round(x), y: round(y) };
  });
  const path = points.map((p, i) => `${i ? "L" : "M"}${p.x} ${p.y}`).join(" ");
  return { points, path, min, max };
}
