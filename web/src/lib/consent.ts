// The cookie choice: analytics and, in the global edition only, advertising.
import { safeLocalGet, safeLocalSet } from "@/lib/api/token";

export const CONSENT_KEY = "quorvel_consent";

export type Consent = { analytics: boolean; advertising: boolean | null };

export function parseConsent(value: string | null | undefined): Consent | null {
  if (!value) return null;
  if (value === "analytics") return { analytics: true, advertising: null };
  if (value === "essential") return { analytics: false, advertising: null };
  const match = /^v2\.a([01])\.d([01])$/.exec(value);
  if (!match) return null;
  return { analytics: match[1] === "1", advertising: match[2] === "1" };
}

export function formatConsent(consent: { analytics: boolean; advertising: boolean }): string {
  return `v2.a${consent.analytics ? 1 : 0}.d${consent.advertising ? 1 : 0}`;
}

/** Advertising exists only in the global edition; elsewhere an analytics choice is complete. */
export function consentComplete(consent: Consent | null, edition: "ph" | "global"): boolean {
  if (!consent) return false;
  return edition === "ph" || consent.advertising !== null;
}

export function readConsent(): Consent | null {
  return parseConsent(safeLocalGet(CONSENT_KEY));
}

export function storeConsent(consent: { analytics: boolean; advertising: boolean }): void {
  safeLocalSet(CONSENT_KEY, formatConsent(consent));
}
