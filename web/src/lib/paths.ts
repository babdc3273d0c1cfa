// Which addresses open without a session, and which redirect targets are safe to follow.
const PUBLIC_EXACT = new Set(["/", "/sign-in", "/sign-up", "/forgot-password", "/reset-password", "/costs"]);
const PUBLIC_PREFIXES = ["/legal/", "/dev/", "/help/", "/s/"];

export function isPublicPath(pathname: string): boolean {
  const path = pathname.length > 1 ? pathname.replace(/\/+$/, "") : pathname;
  return PUBLIC_EXACT.has(path) || PUBLIC_PREFIXES.some((p) => pathname.startsWith(p));
}

/**
 * A redirect must stay inside the client: it starts with one "/" and is not a
 * protocol-relative address ("//host" or "/\host") that a browser would leave the origin for.
 */
/** A longer redirect is no address this client ever makes. */
const REDIRECT_MAX_LENGTH = 2048;

export function isSafeRedirect(value: unknown): value is string {
  return (
    typeof value === "string" &&
    value.startsWith("/") &&
    !value.startsWith("//") &&
    !value.startsWith("/\\") &&
    value.length <= REDIRECT_MAX_LENGTH
  );
}
