// The headline figures: value today, what it cost, the gain on paper and the gain realised.
import type { ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import { RetryError, Spinner } from "@/components/ui";
import { formatMinor, formatSignedMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { portfolioSummaryQueryOptions } from "./api";
import { gainTone } from "./format";

export function SummaryCards() {
  const summary = useQuery(portfolioSummaryQueryOptions);
  if (summary.isPending) return <Spinner label={m.portfolio_loading()} />;
  if (summary.isError && !summary.data)
    return <RetryError text={m.portfolio_summary_error()} onRetry={summary.refetch} busy={summary.isFetching} />;
  const s = summary.data;
  const money = (minor: number) => formatMinor(minor, s.currency);
  return (
    <dl className="grid grid-cols-1 gap-3 min-[480px]:grid-cols-2 lg:grid-cols-4">
      <Figure label={m.portfolio_value()} value={money(s.valueMinor)}>
        {m.portfolio_copies_priced({ priced: s.pricedCopies, copies: s.copies })}
      </Figure>
      <Figure label={m.portfolio_cost_basis()} value={s.costMinor === null ? "—" : money(s.costMinor)}>
        {s.costMinor === null ? m.portfolio_cost_unknown() : m.portfolio_cost_hint()}
      </Figure>
      <Figure
        label={m.portfolio_unrealised()}
        value={s.unrealisedGainMinor === null ? "—" : formatSignedMinor(s.unrealisedGainMinor, s.currency)}
        tone={gainTone(s.unrealisedGainMinor)}
      >
        {m.portfolio_unrealised_hint()}
      </Figure>
      <Figure
        label={m.portfolio_realised()}
        value={formatSignedMinor(s.realisedGainMinor, s.currency)}
        tone={gainTone(s.realisedGainMinor)}
      >
        {s.pendingCount ? m.portfolio_pending_count({ count: s.pendingCount }) : m.portfolio_realised_hint()}
      </Figure>
    </dl>
  );
}

function Figure({
  label,
  value,
  tone = "",
  children,
}: {
  label: string;
  value: string;
  tone?: string;
  children: ReactNode;
}) {
  return (
    <div className="flex flex-col gap-1 rounded-2xl border border-zinc-200 bg-white p-4 shadow-sm dark:border-zinc-800 dark:bg-zinc-900">
      <dt className="text-sm text-zinc-600 dark:text-zinc-400">{label}</dt>
      <dd className={`text-2xl font-semibold tabular-nums ${tone}`}>{value}</dd>
      <dd className="text-xs text-zinc-600 dark:text-zinc-400">{children}</dd>
    </div>
  );
}
