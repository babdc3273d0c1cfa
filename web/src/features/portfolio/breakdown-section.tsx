// Where the value sits: by set, rarity, language or condition, as bars with their figures.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { CARD_CONDITIONS, PORTFOLIO_BREAKDOWNS, type PortfolioBreakdownBy, SEALED_CONDITIONS } from "@quorvel/domain";
import { Card, RetryError, Spinner } from "@/components/ui";
import { Segmented } from "@/components/ui/segmented";
import { cardLanguageName, conditionName, rarityName, sealedConditionName } from "@/lib/catalogue-names";
import { formatMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { portfolioBreakdownQueryOptions } from "./api";

/** Past this many groups the rest are summed into one bar. */
const SHOWN_GROUPS = 8;

const BY_NAMES: Record<PortfolioBreakdownBy, () => string> = {
  set: m.portfolio_by_set,
  rarity: m.portfolio_by_rarity,
  language: m.portfolio_by_language,
  condition: m.portfolio_by_condition,
};

function groupName(by: PortfolioBreakdownBy, key: string, label: string): string {
  if (by === "rarity") return rarityName(key) ?? m.portfolio_no_rarity();
  if (by === "language") return cardLanguageName(key);
  if (by === "condition") {
    if ((CARD_CONDITIONS as readonly string[]).includes(key)) return conditionName(key);
    if ((SEALED_CONDITIONS as readonly string[]).includes(key)) return sealedConditionName(key);
  }
  return label;
}

export function BreakdownSection() {
  const [by, setBy] = useState<PortfolioBreakdownBy>("set");
  const breakdown = useQuery({ ...portfolioBreakdownQueryOptions(by), placeholderData: (previous) => previous });
  const data = breakdown.data;
  const shown = data?.groups.slice(0, SHOWN_GROUPS) ?? [];
  const rest = data?.groups.slice(SHOWN_GROUPS) ?? [];
  const bars = rest.length
    ? [
        ...shown.map((g) => ({ ...g, name: groupName(by, g.key, g.label) })),
        {
          key: "__rest",
          name: m.portfolio_other_groups({ count: rest.length }),
          copies: rest.reduce((s, g) => s + g.copies, 0),
          valueMinor: rest.reduce((s, g) => s + g.valueMinor, 0),
        },
      ]
    : shown.map((g) => ({ ...g, name: groupName(by, g.key, g.label) }));
  const total = bars.reduce((s, g) => s + g.valueMinor, 0);
  const top = Math.max(1, ...bars.map((g) => g.valueMinor));
  return (
    <section aria-labelledby="portfolio-breakdown" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 id="portfolio-breakdown" className="text-lg font-semibold">
          {m.portfolio_breakdown_title()}
        </h2>
        <Segmented
          label={m.portfolio_breakdown_by()}
          options={PORTFOLIO_BREAKDOWNS}
          value={by}
          onChange={setBy}
          name={(b) => BY_NAMES[b]()}
        />
      </div>
      <Card>
        {breakdown.isPending ? (
          <Spinner label={m.portfolio_loading()} />
        ) : breakdown.isError && !data ? (
          <RetryError text={m.portfolio_breakdown_error()} onRetry={breakdown.refetch} busy={breakdown.isFetching} />
        ) : !bars.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.portfolio_breakdown_none()}</p>
        ) : (
          <ul className="flex flex-col gap-3">
            {bars.map((g) => (
              <li key={g.key} className="flex flex-col gap-1">
                <div className="flex flex-wrap justify-between gap-x-3 text-sm">
                  <span className="min-w-0 truncate font-medium">{g.name}</span>
                  <span className="tabular-nums text-zinc-700 dark:text-zinc-300">
                    {formatMinor(g.valueMinor, data!.currency)}
                    {total > 0 ? ` · ${Math.round((g.valueMinor / total) * 100)} %` : ""} ·{" "}
                    {m.portfolio_copies_count({ count: g.copies })}
                  </span>
                </div>
                <div className="h-2.5 rounded-full bg-zinc-100 dark:bg-zinc-800" aria-hidden="true">
                  <div
                    className="h-full rounded-full bg-amber-500"
                    style={{ width: `${Math.max(1, (g.valueMinor / top) * 100)}%` }}
                  />
                </div>
              </li>
            ))}
          </ul>
        )}
      </Card>
    </section>
  );
}
