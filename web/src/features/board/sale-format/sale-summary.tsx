// The sale line of an offer tile: current bid or price, state and tiers, coloured by how live it is.
import { m } from "@/paraglide/messages.js";
import { moneyIn, useNow } from "./clock";
import { saleSummary, type SaleState } from "./model";

const TONES = {
  live: "bg-emerald-100 text-emerald-900 dark:bg-emerald-400/15 dark:text-emerald-200",
  hot: "bg-red-100 text-red-900 dark:bg-red-400/15 dark:text-red-200",
  plain: "bg-zinc-100 text-zinc-800 dark:bg-zinc-800 dark:text-zinc-200",
};

export function SaleSummary({ sale }: { sale: SaleState }) {
  const timed = sale.phase === "running" && sale.endsAt !== null;
  const now = useNow(timed);
  const summary = saleSummary(sale, now, moneyIn(sale.currency));
  if (!summary) return null;
  return (
    <div className="flex min-w-0 flex-col gap-1">
      <span className="text-lg font-bold tabular-nums">{summary.main}</span>
      <span className={`self-start rounded-full px-2 py-0.5 text-xs font-semibold tabular-nums ${TONES[summary.tone]}`}>
        {summary.state}
      </span>
      {summary.tiers.length ? (
        <ul className="flex flex-wrap gap-x-2 text-xs" aria-label={m.sale_dsb()}>
          {summary.tiers.map((t) => (
            <li
              key={t.tier}
              className={`tabular-nums ${t.struck ? "text-zinc-500 line-through dark:text-zinc-500" : ""} ${t.next ? "font-semibold text-amber-700 dark:text-amber-300" : ""}`}
            >
              {t.name} {t.price}
            </li>
          ))}
        </ul>
      ) : null}
      {summary.buyNow ? (
        <span className="text-xs font-medium text-zinc-600 dark:text-zinc-400">{summary.buyNow}</span>
      ) : null}
    </div>
  );
}
