// The value of the collection over time against what it cost, with range buttons, a point
// readout that follows the pointer or the arrow keys, and the same figures as a table.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { fromMinor, PORTFOLIO_RANGES, type PortfolioRange } from "@quorvel/domain";
import { Card, RetryError, Spinner } from "@/components/ui";
import { Segmented } from "@/components/ui/segmented";
import { lineGeometry } from "@/lib/chart-geometry";
import { formatDay } from "@/lib/dates";
import { formatMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { getLocale } from "@/paraglide/runtime.js";
import { portfolioHistoryQueryOptions, type PortfolioHistory } from "./api";

const W = 640;
const H = 220;
const PAD = 10;

const RANGE_NAMES: Record<PortfolioRange, () => string> = {
  "30d": m.portfolio_range_30d,
  "90d": m.portfolio_range_90d,
  "1y": m.portfolio_range_1y,
  "2y": m.portfolio_range_2y,
  all: m.portfolio_range_all,
};

/** Both lines on one scale from zero, so the gap between them is the gain. */
export function valueChartGeometry(history: PortfolioHistory) {
  const { points, currency } = history;
  if (!points.length) return null;
  const value = points.map((p) => ({ date: p.date, amount: fromMinor(p.valueMinor, currency) }));
  const cost = points.map((p) => ({ date: p.date, amount: fromMinor(p.costMinor, currency) }));
  const bounds = {
    min: 0,
    max: Math.max(1, ...value.map((p) => p.amount), ...cost.map((p) => p.amount)),
    from: Date.parse(points[0]!.date),
    to: Date.parse(points[points.length - 1]!.date),
  };
  const valueLine = lineGeometry(value, W, H, PAD, bounds)!;
  const costLine = lineGeometry(cost, W, H, PAD, bounds)!;
  const first = valueLine.points[0]!;
  const last = valueLine.points[valueLine.points.length - 1]!;
  const area = `${valueLine.path} L${last.x} ${H - PAD} L${first.x} ${H - PAD} Z`;
  return { valueLine, costLine, area, max: bounds.max };
}

export function ValueChart() {
  const [range, setRange] = useState<PortfolioRange>("1y");
  const history = useQuery({ ...portfolioHistoryQueryOptions(range), placeholderData: (previous) => previous });
  return (
    <section aria-labelledby="portfolio-history" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 id="portfolio-history" className="flex items-center gap-2 text-lg font-semibold">
          {m.portfolio_history_title()}
          {history.isFetching && !history.isPending ? <Spinner /> : null}
        </h2>
        <Segmented
          label={m.portfolio_range_label()}
          options={PORTFOLIO_RANGES}
          value={range}
          onChange={setRange}
          name={(r) => RANGE_NAMES[r]()}
        />
      </div>
      <Card>
        {history.isPending ? (
          <div className="flex h-56 items-center justify-center">
            <Spinner label={m.portfolio_loading()} />
          </div>
        ) : history.isError && !history.data ? (
          <RetryError text={m.portfolio_history_error()} onRetry={history.refetch} busy={history.isFetching} />
        ) : (
          <ChartFigure history={history.data} />
        )}
      </Card>
    </section>
  );
}

function ChartFigure({ history }: { history: PortfolioHistory }) {
  const locale = getLocale();
  const geometry = valueChartGeometry(history);
  const [selected, setSelected] = useState<number | null>(null);
  if (!geometry || history.points.every((p) => p.copies === 0))
    return <p className="py-10 text-center text-sm text-zinc-600 dark:text-zinc-400">{m.portfolio_history_none()}</p>;
  const { valueLine, costLine, area } = geometry;
  const money = (minor: number) => formatMinor(minor, history.currency);
  const index = selected ?? history.points.length - 1;
  const point = history.points[index]!;
  const marker = valueLine.points[index]!;
  const first = history.points[0]!;
  const select = (clientX: number, box: DOMRect) => {
    const x = ((clientX - box.left) / box.width) * W;
    let best = 0;
    valueLine.points.forEach((p, i) => {
      if (Math.abs(p.x - x) < Math.abs(valueLine.points[best]!.x - x)) best = i;
    });
    setSelected(best);
  };
  return (
    <figure className="flex flex-col gap-3">
      <div className="flex flex-wrap items-baseline gap-x-6 gap-y-1" aria-live="polite">
        <span className="text-sm text-zinc-600 dark:text-zinc-400">{formatDay(point.date, locale)}</span>
        <span className="flex items-center gap-2 font-semibold tabular-nums">
          <span className="inline-block size-2.5 rounded-full bg-amber-500" aria-hidden="true" />
          {m.portfolio_value()}: {money(point.valueMinor)}
        </span>
        <span className="flex items-center gap-2 tabular-nums text-zinc-700 dark:text-zinc-300">
          <span className="inline-block h-0.5 w-3 bg-zinc-500" aria-hidden="true" />
          {m.portfolio_cost()}: {money(point.costMinor)}
        </span>
      </div>
      <svg
        viewBox={`0 0 ${W} ${H}`}
        role="img"
        // biome-ignore lint/a11y/noNoninteractiveTabindex: the arrow keys move the readout along the chart
        tabIndex={0}
        aria-label={m.portfolio_history_summary({
          from: formatDay(first.date, locale) ?? first.date,
          to: formatDay(point.date, locale) ?? point.date,
          first: money(first.valueMinor),
          last: money(history.points[history.points.length - 1]!.valueMinor),
        })}
        className="h-56 w-full touch-none rounded-lg text-amber-500 outline-none focus-visible:ring-2 focus-visible:ring-amber-500"
        preserveAspectRatio="none"
        onPointerMove={(e) => select(e.clientX, e.currentTarget.getBoundingClientRect())}
        onPointerLeave={() => setSelected(null)}
        onKeyDown={(e) => {
          const step = e.key === "ArrowLeft" ? -1 : e.key === "ArrowRight" ? 1 : 0;
          if (!step) return;
          e.preventDefault();
          setSelected(Math.min(history.points.length - 1, Math.max(0, index + step)));
        }}
      >
        <line x1="0" x2={W} y1={H - PAD} y2={H - PAD} className="stroke-zinc-300 dark:stroke-zinc-700" />
        <path d={area} className="fill-amber-500/15" />
        <path
          d={costLine.path}
          fill="none"
          className="stroke-zinc-500"
          strokeWidth="2"
          strokeDasharray="6 4"
          vectorEffect="non-scaling-stroke"
        />
        <path
          d={valueLine.path}
          fill="none"
          stroke="currentColor"
          strokeWidth="2.5"
          strokeLinejoin="round"
          vectorEffect="non-scaling-stroke"
        />
        <line
          x1={marker.x}
          x2={marker.x}
          y1={PAD}
          y2={H - PAD}
          className="stroke-zinc-400 dark:stroke-zinc-500"
          strokeDasharray="2 3"
          vectorEffect="non-scaling-stroke"
        />
      </svg>
      <figcaption className="flex justify-between text-xs text-zinc-600 dark:text-zinc-400">
        <span>{formatDay(first.date, locale)}</span>
        <span>{formatDay(history.points[history.points.length - 1]!.date, locale)}</span>
      </figcaption>
      <details className="text-sm">
        <summary className="cursor-pointer font-medium">{m.portfolio_history_table()}</summary>
        <div className="mt-2 max-h-72 overflow-auto">
          <table className="w-full">
            <thead>
              <tr>
                <th className="text-left font-medium">{m.portfolio_date()}</th>
                <th className="text-right font-medium">{m.portfolio_value()}</th>
                <th className="text-right font-medium">{m.portfolio_cost()}</th>
                <th className="text-right font-medium">{m.portfolio_copies()}</th>
              </tr>
            </thead>
            <tbody>
              {history.points.map((p) => (
                <tr key={p.date} className="border-t border-zinc-200 dark:border-zinc-800">
                  <td className="py-1">{formatDay(p.date, locale)}</td>
                  <td className="py-1 text-right tabular-nums">{money(p.valueMinor)}</td>
                  <td className="py-1 text-right tabular-nums">{money(p.costMinor)}</td>
                  <td className="py-1 text-right tabular-nums">{p.copies}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      </details>
    </figure>
  );
}
