// Screens that are still placeholders. A built screen offers no link or action that leads to
// one of them; taking a screen off this list when it is built brings its links back.
const PLACEHOLDERS = [
  "/admin",
  "/binders",
  "/c/",
  "/challenges",
  "/board/deals",
  "/collections",
  "/decks",
  "/extras",
  "/facebook-post",
  "/fakes",
  "/friends",
  "/import",
  "/local",
  "/matches",
  "/meta",
  "/ph-market",
  "/price-check",
  "/releases",
  "/scan",
  "/strikes",
  "/support/claim",
  "/u/",
  "/upgrades",
  "/wishlists",
];

/** Whether the client address leads to a screen that is built (true for any address not known to be a placeholder). */
export function isBuiltScreen(address: string): boolean {
  const path = address.split(/[?#]/)[0] ?? "";
  if (/^\/items\/[^/]+\/fakes/.test(path)) return false;
  return !PLACEHOLDERS.some((p) => (p.endsWith("/") ? path.startsWith(p) : path === p || path.startsWith(`${p}/`)));
}
