import { useState } from "react";
import { readTheme, saveTheme, type Theme } from "@/lib/theme";
import { StrokeIcon } from "@/components/ui/icon";
import { m } from "@/paraglide/messages.js";

const NEXT: Record<Theme, Theme> = { system: "light", light: "dark", dark: "system" };
const LABEL: Record<Theme, () => string> = { system: m.theme_system, light: m.theme_light, dark: m.theme_dark };

const ICON_PATHS: Record<Theme, string[]> = {
  light: [
    "M12 3v2M12 19v2M5.6 5.6 7 7M17 17l1.4 1.4M3 12h2M19 12h2M5.6 18.4 7 17M17 7l1.4-1.4",
    "M12 8a4 4 0 1 0 0 8 4 4 0 0 0 0-8Z",
  ],
  dark: ["M20 14.5A8 8 0 0 1 9.5 4a8 8 0 1 0 10.5 10.5Z"],
  system: ["M4 5h16v11H4z", "M9 20h6M12 16v4"],
};

/** A picture of the current scheme, so the switch reads as a theme control at a glance. */
function ThemeIcon({ theme }: { theme: Theme }) {
  return (
    <StrokeIcon className="size-4">
      {ICON_PATHS[theme].map((d) => (
        <path key={d} d={d} />
      ))}
    </StrokeIcon>
  );
}

export function ThemeSwitch() {
  const [theme, setTheme] = useState<Theme>(readTheme);
  return (
    <button
      type="button"
      className="inline-flex items-center gap-2 rounded-lg px-3 py-2 text-sm font-medium hover:bg-zinc-100 dark:hover:bg-zinc-800"
      aria-label={`${m.theme()}: ${LABEL[theme]()}`}
      onClick={() => {
        const next = NEXT[theme];
        saveTheme(next);
        setTheme(next);
      }}
    >
      <ThemeIcon theme={theme} />
      {LABEL[theme]()}
    </button>
  );
}
