// Sign-in through the system browser for the app: a verifier kept in the page, its challenge
// sent to the API server, and the `quorvel://auth` link that brings the user back.
import { apiBase } from "@/lib/api/client";
import { safeLocalGet, safeLocalRemove, safeLocalSet } from "@/lib/api/token";

export const PENDING_KEY = "quorvel.nativeAuth";
export const PENDING_TTL_MS = 900_000;
export const EDITION_SCHEMES: Record<string, "ph" | "global"> = { quorvel: "ph", "quorvel-global": "global" };

export type PendingSignIn = { verifier: string; redirect: string; createdAt: number };

export function base64url(bytes: Uint8Array): string {
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

export function createVerifier(): string {
  return base64url(crypto.getRandomValues(new Uint8Array(32)));
}

export async function challengeFor(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export function readPending(): PendingSignIn | null {
  const raw = safeLocalGet(PENDING_KEY);
  if (!raw) return null;
  try {
    const v = JSON.parse(raw) as Partial<PendingSignIn>;
    if (typeof v.verifier === "string" && typeof v.redirect === "string" && typeof v.createdAt === "number")
      return v as PendingSignIn;
  } catch {
    // A damaged record is as good as none.
  }
  return null;
}

/** Stores the pending sign-in (replacing any earlier one) and returns the browser address. */
export async function prepareBrowserSignIn(provider: string, redirect: string, now = Date.now()): Promise<string> {
  const verifier = createVerifier();
  const pending: PendingSignIn = {
    verifier,
    redirect: redirect.startsWith("/") ? redirect : "/dashboard",
    createdAt: now,
  };
  safeLocalSet(PENDING_KEY, JSON.stringify(pending));
  const query = new URLSearchParams({ provider, challenge: await challengeFor(verifier), edition: "ph" });
  return `${apiBase()}/v1/native-auth/start?${query}`;
}

export type DeepLinkOutcome =
  | { kind: "ignored" }
  | { kind: "signed-in"; token: string; redirect: string }
  | { kind: "error"; error: string };

export type Exchange = (code: string, verifier: string) => Promise<string | null>;

/**
 * Handles one URL the program was opened with. The pending record is consumed before
 * anything can fail, so a second delivery of the same link is ignored.
 */
export async function handleAuthLink(raw: string, exchange: Exchange, now = Date.now()): Promise<DeepLinkOutcome> {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return { kind: "ignored" };
  }
  const scheme = url.protocol.replace(/:$/, "").toLowerCase();
  if (EDITION_SCHEMES[scheme] !== "ph") return { kind: "ignored" };
  // Custom schemes put "auth" in the host, or in the path when the link is written quorvel:auth.
  const host = url.host || url.pathname.replace(/^\/+/, "").split("/")[0];
  if (host !== "auth") return { kind: "ignored" };
  const pending = readPending();
  if (!pending) return { kind: "ignored" };
  safeLocalRemove(PENDING_KEY);
  if (now - pending.createdAt > PENDING_TTL_MS || pending.createdAt > now) return { kind: "error", error: "expired" };
  const error = url.searchParams.get("error");
  if (error) return { kind: "error", error };
  const code = url.searchParams.get("code");
  if (!code) return { kind: "error", error: "invalid_request" };
  const token = await exchange(code, pending.verifier).catch(() => null);
  if (!token) return { kind: "error", error: "exchange_failed" };
  return { kind: "signed-in", token, redirect: pending.redirect };
}

export const exchangeCode: Exchange = async (code, verifier) => {
  const response = await fetch(`${apiBase()}/v1/native-auth/exchange`, {
    method: "POST",
    headers: { "content-type": "application/json", "x-quorvel-edition": "ph" },
    body: JSON.stringify({ code, verifier }),
    credentials: "omit",
  });
  if (!response.ok) return null;
  const body = (await response.json().catch(() => null)) as { token?: unknown } | null;
  return typeof body?.token === "string" && body.token ? body.token : null;
};
