// The portfolio's "Openings" tab: what opening packs has cost and brought, the form to log
// one, and every opening logged so far.
import { Link } from "@tanstack/react-router";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { Card, LoadMoreButton, RetryError, Spinner } from "@/components/ui";
import { PortfolioTabs } from "@/components/portfolio-tabs";
import { PageTitle } from "@/components/ui";
import { formatDay } from "@/lib/dates";
import { formatMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { getLocale } from "@/paraglide/runtime.js";
import { openingStatsQueryOptions, openingsQueryOptions } from "./api";
import { OpeningForm } from "./opening-form";

export function OpeningsPanel() {
  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.nav_portfolio()}</PageTitle>
      <PortfolioTabs current="openings" />
      <OpeningStatsCards />
      <OpeningForm />
      <OpeningList />
    </div>
  );
}

function OpeningStatsCards() {
  const stats = useQuery(openingStatsQueryOptions);
  if (!stats.data) return stats.isPending ? <Spinner label={m.portfolio_loading()} /> : null;
  const s = stats.data;
  const figures: Array<[string, string]> = [
    [m.openings_count(), String(s.openings)],
    [m.openings_spent(), formatMinor(s.spentMinor, s.currency)],
    [m.openings_pulled_value(), formatMinor(s.pulledValueMinor, s.currency)],
    [
      m.openings_best_pull(),
      s.bestPull ? `${s.bestPull.name} · ${formatMinor(s.bestPull.valueMinor, s.currency)}` : "—",
    ],
  ];
  return (
    <dl className="grid grid-cols-1 gap-3 min-[480px]:grid-cols-2 lg:grid-cols-4">
      {figures.map(([label, value]) => (
        <div
          key={label}
          className="rounded-2xl border border-zinc-200 bg-white p-4 shadow-sm dark:border-zinc-800 dark:bg-zinc-900"
        >
          <dt className="text-sm text-zinc-600 dark:text-zinc-400">{label}</dt>
          <dd className="text-xl font-semibold tabular-nums">{value}</dd>
        </div>
      ))}
    </dl>
  );
}

function OpeningList() {
  const list = useInfiniteQuery(openingsQueryOptions);
  const locale = getLocale();
  const items = list.data?.pages.flatMap((p) => p.items) ?? [];
  return (
    <section aria-labelledby="openings-list" className="flex flex-col gap-3">
      <h2 id="openings-list" className="text-lg font-semibold">
        {m.openings_list_title()}
      </h2>
      <Card>
        {list.isPending ? (
          <Spinner label={m.portfolio_loading()} />
        ) : !list.data ? (
          <RetryError text={m.openings_load_failed()} onRetry={list.refetch} busy={list.isFetching} />
        ) : !items.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.openings_none()}</p>
        ) : (
          <ul className="flex flex-col divide-y divide-zinc-200 dark:divide-zinc-800">
            {items.map((o) => (
              <li key={o.id}>
                <Link
                  to="/openings/$openingId"
                  params={{ openingId: o.id }}
                  className="flex flex-wrap items-baseline justify-between gap-2 py-3 hover:text-amber-700 dark:hover:text-amber-400"
                >
                  <span className="font-medium">{o.productName ?? o.setName ?? m.openings_title()}</span>
                  <span className="text-sm text-zinc-600 dark:text-zinc-400">
                    {[formatDay(o.openedAt, locale), o.place, m.openings_pull_count({ count: o.pullCount })]
                      .filter(Boolean)
                      .join(" · ")}
                  </span>
                </Link>
              </li>
            ))}
          </ul>
        )}
      </Card>
      <LoadMoreButton query={list}>{m.portfolio_load_more()}</LoadMoreButton>
    </section>
  );
}
