// Names and tones of the portfolio's figures.
import type { TimelineKind } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";

/** Green for a gain, red for a loss, plain for none. */
export function gainTone(minor: number | null | undefined): string {
  if (!minor) return "";
  return minor > 0 ? "text-emerald-700 dark:text-emerald-400" : "text-red-700 dark:text-red-400";
}

export const TIMELINE_KIND_NAMES: Record<TimelineKind, () => string> = {
  acquired: m.portfolio_timeline_acquired,
  disposed: m.portfolio_timeline_disposed,
  changed: m.portfolio_timeline_changed,
  removed: m.portfolio_timeline_removed,
};

const DISPOSAL_KIND_NAMES: Record<string, () => string> = {
  sold: m.mycards_dispose_sold,
  traded: m.mycards_dispose_traded,
  gifted: m.mycards_dispose_gifted,
  lost: m.mycards_dispose_lost,
  other: m.mycards_dispose_other,
};

export const disposalKindName = (kind: string) => DISPOSAL_KIND_NAMES[kind]?.() ?? kind;

/** A gain as a percentage with its sign, one decimal. */
export function formatPercent(percent: number | null, locale: string): string | null {
  if (percent === null) return null;
  const text = new Intl.NumberFormat(locale, { maximumFractionDigits: 1 }).format(Math.abs(percent));
  return `${percent > 0 ? "+" : percent < 0 ? "−" : ""}${text} %`;
}
