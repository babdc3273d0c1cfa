// Referral tags arrive as `?ref=` and are kept for 30 days until a signed-in user is known.
import { safeLocalGet, safeLocalRemove, safeLocalSet } from "@/lib/api/token";

export const REFERRAL_KEY = "quorvel.ref";
export const REFERRAL_MAX_AGE_MS = 2_592_000_000;
const TAG = /^[a-z2-9]{8}$/;

export function isReferralTag(value: unknown): value is string {
  return typeof value === "string" && TAG.test(value);
}

export function rememberReferral(tag: unknown, now: number = Date.now()): boolean {
  if (!isReferralTag(tag)) return false;
  safeLocalSet(REFERRAL_KEY, JSON.stringify({ tag, at: now }));
  return true;
}

/** The stored tag, or null; a malformed or expired record is discarded on the way. */
export function readReferral(now: number = Date.now()): string | null {
  const raw = safeLocalGet(REFERRAL_KEY);
  if (raw === null) return null;
  try {
    const record = JSON.parse(raw) as { tag?: unknown; at?: unknown };
    if (
      isReferralTag(record.tag) &&
      typeof record.at === "number" &&
      Number.isFinite(record.at) &&
      now - record.at <= REFERRAL_MAX_AGE_MS &&
      record.at <= now
    ) {
      return record.tag;
    }
  } catch {
    // Fall through to discarding it.
  }
  safeLocalRemove(REFERRAL_KEY);
  return null;
}

export function forgetReferral(): void {
  safeLocalRemove(REFERRAL_KEY);
}
