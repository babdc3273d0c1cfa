// Screens that are still placeholders. A built screen offers no link or action that leads to
// one of them; taking a screen off this list when it is built brings its links back.
const PLACEHOLDERS = ["/admin", "/fakes", "/ph-market", "/support/claim"];
// Whole parts of the app still to come: every screen under these.
const PLACEHOLDER_PARTS = ["/local", "/meta", "/releases"];

/** Whether the client address leads to a screen that is built (true for any address not known to be a placeholder). */
export function isBuiltScreen(address: string): boolean {
  const path = address.split(/[?#]/)[0] ?? "";
  if (/^\/items\/[^/]+\/fakes/.test(path)) return false;
  if (PLACEHOLDERS.includes(path)) return false;
  return !PLACEHOLDER_PARTS.some((p) => path === p || path.startsWith(`${p}/`));
}
