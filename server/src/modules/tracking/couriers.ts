import type { COURIER_IDS } from "@quorvel/domain";

type CourierId = (typeof COURIER_IDS)[number];

// How the couriers' tracking numbers look. Several formats overlap (plain digits), so a
// number may fit more than one courier; the most distinctive patterns come first.
const PATTERNS: Array<[CourierId, RegExp]> = [
  ["phlpost", /^[A-Z]{2}\d{9}PH$/],
  ["spx", /^(PH|SPX)[A-Z0-9]{10,16}$/],
  ["ninjavan", /^NV[A-Z0-9]{8,20}$/],
  ["flash", /^P\d{2}[A-Z0-9]{8,14}$/],
  ["jnt", /^(JT)?\d{12}$/],
  ["lbc", /^\d{12}$|^\d{14,16}$/],
  ["2go", /^\d{10,11}$/],
  ["jrs", /^\d{10}$/],
  ["xde", /^XDE[A-Z0-9]{6,}$/],
  ["gogo", /^GGX[A-Z0-9]{6,}$/],
];

/** The couriers whose tracking numbers look like this one, the likeliest first. */
export function detectCouriers(trackingNumber: string): CourierId[] {
  const text = trackingNumber.replace(/[\s-]/g, "").toUpperCase();
  return PATTERNS.filter(([, pattern]) => pattern.test(text)).map(([id]) => id);
}
