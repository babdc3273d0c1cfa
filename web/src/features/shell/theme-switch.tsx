import { useState } from "react";
import { readTheme, saveTheme, type Theme } from "@/lib/theme";
import { m } from "@/paraglide/messages.js";

const NEXT: Record<Theme, Theme> = { system: "light", light: "dark", dark: "system" };
const LABEL: Record<Theme, () => string> = { system: m.theme_system, light: m.theme_light, dark: m.theme_dark };

export function ThemeSwitch() {
  const [theme, setTheme] = useState<Theme>(readTheme);
  return (
    <button
      type="button"
      className="rounded-lg px-3 py-2 text-sm font-medium hover:bg-zinc-100 dark:hover:bg-zinc-800"
      aria-label={`${m.theme()}: ${LABEL[theme]()}`}
      onClick={() => {
        const next = NEXT[theme];
        saveTheme(next);
        setTheme(next);
      }}
    >
      {LABEL[theme]()}
    </button>
  );
}
