// What happened to the collection, newest first, narrowed by kind of change and year.
import { useState } from "react";
import { Link } from "@tanstack/react-router";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import type { TimelineKind } from "@quorvel/domain";
import { Card, LoadMoreButton, RetryError, Spinner } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";
import { getLocale } from "@/paraglide/runtime.js";
import { portfolioTimelineFiltersQueryOptions, portfolioTimelineQueryOptions } from "./api";
import { TIMELINE_KIND_NAMES } from "./format";

const KIND_DOTS: Record<TimelineKind, string> = {
  acquired: "bg-emerald-500",
  disposed: "bg-amber-500",
  changed: "bg-sky-500",
  removed: "bg-zinc-400",
};

export function TimelineSection() {
  const [kind, setKind] = useState<TimelineKind | undefined>();
  const [year, setYear] = useState<number | undefined>();
  const filters = useQuery(portfolioTimelineFiltersQueryOptions);
  const timeline = useInfiniteQuery(portfolioTimelineQueryOptions(kind, year));
  const entries = timeline.data?.pages.flatMap((p) => p.items) ?? [];
  const when = new Intl.DateTimeFormat(getLocale(), { dateStyle: "medium", timeStyle: "short" });
  const chip = (active: boolean) =>
    `rounded-full border px-3 py-1 text-sm font-medium ${active ? "border-amber-500 bg-amber-500 text-zinc-950" : "border-zinc-300 hover:bg-zinc-100 dark:border-zinc-700 dark:hover:bg-zinc-800"}`;
  return (
    <section aria-labelledby="portfolio-timeline" className="flex flex-col gap-3">
      <h2 id="portfolio-timeline" className="text-lg font-semibold">
        {m.portfolio_timeline_title()}
      </h2>
      <div className="flex flex-wrap items-end gap-3">
        {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take */}
        <div role="group" aria-label={m.portfolio_timeline_kind()} className="flex flex-wrap gap-2">
          <button type="button" aria-pressed={!kind} className={chip(!kind)} onClick={() => setKind(undefined)}>
            {m.portfolio_timeline_all()}
          </button>
          {filters.data?.kinds.map((k) => (
            <button
              key={k.kind}
              type="button"
              aria-pressed={kind === k.kind}
              className={chip(kind === k.kind)}
              onClick={() => setKind(k.kind)}
            >
              {TIMELINE_KIND_NAMES[k.kind]()} <span className="tabular-nums opacity-75">{k.count}</span>
            </button>
          ))}
        </div>
        {filters.data && filters.data.years.length > 1 ? (
          <LabeledSelect
            id="portfolio-timeline-year"
            label={m.portfolio_timeline_year()}
            value={year ? String(year) : ""}
            onChange={(v) => setYear(v ? Number(v) : undefined)}
            className="flex min-w-32 flex-col gap-1"
          >
            <option value="">{m.portfolio_timeline_all_years()}</option>
            {filters.data.years.map((y) => (
              <option key={y.year} value={y.year}>
                {y.year} ({y.count})
              </option>
            ))}
          </LabeledSelect>
        ) : null}
      </div>
      <Card>
        {timeline.isPending ? (
          <Spinner label={m.portfolio_loading()} />
        ) : timeline.isError && !timeline.data ? (
          <RetryError text={m.portfolio_timeline_error()} onRetry={timeline.refetch} busy={timeline.isFetching} />
        ) : !entries.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.portfolio_timeline_none()}</p>
        ) : (
          <ol className="flex flex-col">
            {entries.map((e) => (
              <li key={e.id} className="flex gap-3 border-l-2 border-zinc-200 py-2 pl-4 dark:border-zinc-800">
                <span
                  className={`-ml-[1.42rem] mt-1.5 size-3 shrink-0 rounded-full ${KIND_DOTS[e.kind]}`}
                  aria-hidden="true"
                />
                <div className="flex min-w-0 flex-1 flex-wrap items-baseline justify-between gap-x-3">
                  <div className="min-w-0">
                    <span className="font-medium">{TIMELINE_KIND_NAMES[e.kind]()}</span>{" "}
                    <Link to="/items/$itemId" params={{ itemId: e.itemId }} className="hover:underline">
                      {e.name}
                    </Link>
                    {e.quantityChange ? (
                      <span className="tabular-nums text-zinc-600 dark:text-zinc-400">
                        {" "}
                        ({e.quantityChange > 0 ? `+${e.quantityChange}` : `−${-e.quantityChange}`})
                      </span>
                    ) : null}
                    {e.undone ? (
                      <span className="ml-2 rounded bg-zinc-100 px-1.5 text-xs dark:bg-zinc-800">
                        {m.portfolio_timeline_undone()}
                      </span>
                    ) : null}
                    <div className="text-xs text-zinc-600 dark:text-zinc-400">{e.setName}</div>
                  </div>
                  <time dateTime={new Date(e.at).toISOString()} className="text-xs text-zinc-600 dark:text-zinc-400">
                    {when.format(new Date(e.at))}
                  </time>
                </div>
              </li>
            ))}
          </ol>
        )}
      </Card>
      <LoadMoreButton query={timeline}>{m.portfolio_load_more()}</LoadMoreButton>
    </section>
  );
}
