// What left the collection and what it realised, with the sales still waiting for handover.
import { useQuery } from "@tanstack/react-query";
import { Card, RetryError, Spinner } from "@/components/ui";
import { formatDay } from "@/lib/dates";
import { formatMinor, formatSignedMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { getLocale } from "@/paraglide/runtime.js";
import { type PortfolioDisposal, portfolioDisposalsQueryOptions, portfolioPendingQueryOptions } from "./api";
import { disposalKindName, gainTone } from "./format";

export function DisposalsSection() {
  const disposals = useQuery(portfolioDisposalsQueryOptions);
  const data = disposals.data;
  return (
    <section aria-labelledby="portfolio-disposals" className="flex flex-col gap-3">
      <h2 id="portfolio-disposals" className="text-lg font-semibold">
        {m.portfolio_disposals_title()}
      </h2>
      <Card className="flex flex-col gap-4">
        {disposals.isPending ? (
          <Spinner label={m.portfolio_loading()} />
        ) : !data ? (
          <RetryError text={m.portfolio_disposals_error()} onRetry={disposals.refetch} busy={disposals.isFetching} />
        ) : !data.items.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.portfolio_disposals_none()}</p>
        ) : (
          <>
            <dl className="grid grid-cols-1 gap-2 text-sm min-[480px]:grid-cols-3">
              <Total label={m.portfolio_proceeds()} value={formatMinor(data.totals.proceedsMinor, data.currency)} />
              <Total label={m.portfolio_cost()} value={formatMinor(data.totals.costMinor, data.currency)} />
              <Total
                label={m.portfolio_realised()}
                value={formatSignedMinor(data.totals.realisedGainMinor, data.currency)}
                tone={gainTone(data.totals.realisedGainMinor)}
              />
            </dl>
            <PendingSales />
            <DisposalList items={data.items.filter((d) => d.status === "completed")} currency={data.currency} />
          </>
        )}
      </Card>
    </section>
  );
}

/** Sales agreed but not yet handed over: their copies are still in the collection. */
function PendingSales() {
  const pending = useQuery(portfolioPendingQueryOptions);
  if (!pending.data?.items.length) return null;
  const { items, currency, proceedsMinor } = pending.data;
  return (
    <div className="flex flex-col gap-2 rounded-xl border border-amber-300 p-3 dark:border-amber-700">
      <h3 className="flex flex-wrap justify-between gap-2 font-medium">
        <span>{m.portfolio_pending_title()}</span>
        <span className="tabular-nums">
          {m.portfolio_pending_expected({ amount: formatMinor(proceedsMinor, currency) })}
        </span>
      </h3>
      <DisposalList items={items} currency={currency} />
    </div>
  );
}

function Total({ label, value, tone = "" }: { label: string; value: string; tone?: string }) {
  return (
    <div className="rounded-xl bg-zinc-50 p-3 dark:bg-zinc-800/60">
      <dt className="text-zinc-600 dark:text-zinc-400">{label}</dt>
      <dd className={`text-lg font-semibold tabular-nums ${tone}`}>{value}</dd>
    </div>
  );
}

function DisposalList({ items, currency }: { items: PortfolioDisposal[]; currency: string }) {
  const locale = getLocale();
  return (
    <ul className="flex flex-col divide-y divide-zinc-200 text-sm dark:divide-zinc-800">
      {items.map((d) => (
        <li key={d.id} className="flex flex-wrap items-baseline justify-between gap-x-4 gap-y-1 py-2">
          <div className="min-w-0">
            <div className="font-medium">
              {d.quantity > 1 ? `${d.quantity} × ` : ""}
              {d.name}
            </div>
            <div className="text-xs text-zinc-600 dark:text-zinc-400">
              {disposalKindName(d.kind)} · {formatDay(d.at, locale)} · {d.setName}
            </div>
          </div>
          <div className="text-right tabular-nums">
            <div>{d.proceedsMinor === null ? m.portfolio_no_proceeds() : formatMinor(d.proceedsMinor, currency)}</div>
            {d.realisedGainMinor !== null ? (
              <div className={`text-xs ${gainTone(d.realisedGainMinor)}`}>
                {formatSignedMinor(d.realisedGainMinor, currency)}
              </div>
            ) : null}
          </div>
        </li>
      ))}
    </ul>
  );
}
