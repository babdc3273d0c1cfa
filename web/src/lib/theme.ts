// Colour scheme: the stored preference, resolved live against the system's preference.
import { safeLocalGet, safeLocalSet } from "@/lib/api/token";

export type Theme = "light" | "dark" | "system";
export const THEME_KEY = "quorvel_theme";

export function asTheme(value: unknown): Theme {
  return value === "light" || value === "dark" ? value : "system";
}

export function readTheme(): Theme {
  return asTheme(safeLocalGet(THEME_KEY));
}

function systemPrefersDark(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-color-scheme: dark)").matches;
}

export function applyTheme(theme: Theme, doc: Document = document): void {
  const dark = theme === "dark" || (theme !== "light" && systemPrefersDark());
  doc.documentElement.classList.toggle("dark", dark);
  doc.documentElement.style.colorScheme = dark ? "dark" : "light";
  for (const meta of doc.querySelectorAll('meta[name="theme-color"]'))
    meta.setAttribute("content", dark ? "#09090b" : "#ffffff");
}

export function saveTheme(theme: Theme): void {
  safeLocalSet(THEME_KEY, theme);
  applyTheme(theme);
}

/** Follows the system's scheme while the preference is "system". */
export function watchSystemTheme(): () => void {
  if (typeof matchMedia !== "function") return () => {};
  const query = matchMedia("(prefers-color-scheme: dark)");
  const onChange = () => applyTheme(readTheme());
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}
