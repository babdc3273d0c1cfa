// Pieces the home screens share: badge texts and emblems, dates and skeletons.
import type { ReactNode } from "react";
import type { Badge } from "@quorvel/domain";
import { getLocale } from "@/paraglide/runtime.js";
import { StrokeIcon } from "@/components/ui/icon";
import { m } from "@/paraglide/messages.js";

export const BADGE_TEXTS: Record<Badge, { name: () => string; text: () => string }> = {
  first_copy: { name: m.badge_first_copy_name, text: m.badge_first_copy_text },
  copies_10: { name: m.badge_copies_10_name, text: m.badge_copies_10_text },
  first_sealed: { name: m.badge_first_sealed_name, text: m.badge_first_sealed_text },
  first_graded: { name: m.badge_first_graded_name, text: m.badge_first_graded_text },
  languages_3: { name: m.badge_languages_3_name, text: m.badge_languages_3_text },
  first_set: { name: m.badge_first_set_name, text: m.badge_first_set_text },
  sets_5: { name: m.badge_sets_5_name, text: m.badge_sets_5_text },
  first_conversation: { name: m.badge_first_conversation_name, text: m.badge_first_conversation_text },
};

/** The badge's name in the interface language, or the server's name for a badge this client does not know. */
export function badgeName(badge: { id: string; name?: string | null }): string {
  return Object.hasOwn(BADGE_TEXTS, badge.id) ? BADGE_TEXTS[badge.id as Badge].name() : (badge.name ?? badge.id);
}

/** A round emblem: gold when earned, a dashed outline while still to earn. */
export function BadgeEmblem({ earned, size = "size-12" }: { earned: boolean; size?: string }) {
  return (
    <span
      aria-hidden="true"
      className={`inline-flex ${size} shrink-0 items-center justify-center rounded-full ${
        earned
          ? "bg-gradient-to-br from-amber-300 to-amber-500 text-zinc-950 shadow-sm ring-2 ring-amber-200 dark:ring-amber-500/40"
          : "border-2 border-dashed border-zinc-300 text-zinc-400 dark:border-zinc-700 dark:text-zinc-500"
      }`}
    >
      <StrokeIcon className="size-1/2">
        <circle cx="12" cy="9" r="6" />
        <path d="M8.5 14 7 22l5-3 5 3-1.5-8" />
      </StrokeIcon>
    </span>
  );
}

const asDate = (when: Date | string): Date => (when instanceof Date ? when : new Date(when));

/** A calendar day in the interface language, e.g. "12 Dec 2026". */
export function formatDate(when: Date | string, locale: string = getLocale()): string {
  const d = asDate(when);
  if (Number.isNaN(d.getTime())) return "";
  return new Intl.DateTimeFormat(locale, { day: "numeric", month: "short", year: "numeric" }).format(d);
}

/** How long ago, in words: "just now", "5 minutes ago", "yesterday"; older than a week as a date. */
export function formatAgo(when: Date | string, now = Date.now(), locale: string = getLocale()): string {
  const d = asDate(when);
  const seconds = Math.round((now - d.getTime()) / 1000);
  if (Number.isNaN(seconds)) return "";
  if (seconds < 45) return m.home_time_just_now();
  const rtf = new Intl.RelativeTimeFormat(locale, { numeric: "auto" });
  if (seconds < 3600) return rtf.format(-Math.round(seconds / 60), "minute");
  if (seconds < 86_400) return rtf.format(-Math.round(seconds / 3600), "hour");
  if (seconds < 7 * 86_400) return rtf.format(-Math.round(seconds / 86_400), "day");
  return formatDate(d, locale);
}

/** A grey block standing in for content while it loads. */
export function Bone({ className = "" }: { className?: string }) {
  return (
    <span aria-hidden="true" className={`block animate-pulse rounded-lg bg-zinc-200 dark:bg-zinc-800 ${className}`} />
  );
}

/** Skeleton content with a spoken label, so that a screen reader hears that the screen is loading. */
export function Skeleton({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div aria-busy="true">
      <span role="status" className="sr-only">
        {label}
      </span>
      {children}
    </div>
  );
}

export const linkCard =
  "rounded-xl transition hover:bg-zinc-50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 dark:hover:bg-zinc-800/60";
