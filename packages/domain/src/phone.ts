import { z } from "zod";

const PH_MOBILE = /^(?:\+63|63|0)?(9\d{9})$/;

/**
 * Brings a Philippine mobile number to its stored form `+639XXXXXXXXX`, or null when it is
 * not one. Spaces, dashes and parentheses are what people type between digit groups.
 */
export function normalizePhMobile(input: string): string | null {
  const compact = input.replace(/[\s\-()]/g, "");
  const match = PH_MOBILE.exec(compact);
  return match ? `+63${match[1]}` : null;
}

/** Shows a stored number the way Filipinos write it: `0917 123 4567`. */
export function formatPhMobile(stored: string): string {
  const normalized = normalizePhMobile(stored);
  if (!normalized) return stored;
  const digits = normalized.slice(3);
  return `0${digits.slice(0, 3)} ${digits.slice(3, 6)} ${digits.slice(6)}`;
}

export const phMobile = z.string().transform((value, ctx) => {
  const normalized = normalizePhMobile(value);
  if (!normalized) {
    ctx.addIssue({ code: "custom", message: "invalid_ph_mobile" });
    return z.NEVER;
  }
  return normalized;
});
