// Every lot held with what it cost, what it is worth and the gain, sortable and paged.
import { useState } from "react";
import { Link } from "@tanstack/react-router";
import { useInfiniteQuery } from "@tanstack/react-query";
import { PORTFOLIO_LOT_SORTS } from "@quorvel/domain";
import { Card, LoadMoreButton, RetryError, Spinner } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { copyDescription } from "@/lib/catalogue-names";
import { formatDay } from "@/lib/dates";
import { formatMinor, formatSignedMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { getLocale } from "@/paraglide/runtime.js";
import { type LotSort, portfolioLotsQueryOptions } from "./api";
import { formatPercent, gainTone } from "./format";

const SORT_NAMES: Record<LotSort, () => string> = {
  value: m.portfolio_sort_value,
  gain: m.portfolio_sort_gain,
  acquired: m.portfolio_sort_acquired,
  name: m.portfolio_sort_name,
};

export function LotsSection({ set }: { set: string | undefined }) {
  const [sort, setSort] = useState<LotSort>("value");
  const lots = useInfiniteQuery(portfolioLotsQueryOptions(sort, set));
  const locale = getLocale();
  const rows = lots.data?.pages.flatMap((p) => p.items) ?? [];
  const currency = lots.data?.pages[0]?.currency ?? "USD";
  return (
    <section aria-labelledby="portfolio-lots" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-end justify-between gap-3">
        <h2 id="portfolio-lots" className="text-lg font-semibold">
          {m.portfolio_lots_title()}
        </h2>
        <LabeledSelect
          id="portfolio-lot-sort"
          label={m.portfolio_sort()}
          value={sort}
          onChange={(v) => setSort(v as LotSort)}
          className="flex min-w-44 flex-col gap-1"
        >
          {PORTFOLIO_LOT_SORTS.map((s) => (
            <option key={s} value={s}>
              {SORT_NAMES[s]()}
            </option>
          ))}
        </LabeledSelect>
      </div>
      <Card>
        {lots.isPending ? (
          <Spinner label={m.portfolio_loading()} />
        ) : lots.isError && !lots.data ? (
          <RetryError text={m.portfolio_lots_error()} onRetry={lots.refetch} busy={lots.isFetching} />
        ) : !rows.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.portfolio_lots_none()}</p>
        ) : (
          <table className="w-full text-sm">
            <thead className="text-left text-zinc-600 dark:text-zinc-400">
              <tr>
                <th className="pb-2 font-medium">{m.portfolio_lot_card()}</th>
                <th className="hidden pb-2 font-medium sm:table-cell">{m.portfolio_lot_acquired()}</th>
                <th className="hidden pb-2 text-right font-medium sm:table-cell">{m.portfolio_cost()}</th>
                <th className="pb-2 text-right font-medium">{m.portfolio_value()}</th>
                <th className="pb-2 text-right font-medium">{m.portfolio_gain()}</th>
              </tr>
            </thead>
            <tbody>
              {rows.map((lot) => (
                <tr key={lot.copyId} className="border-t border-zinc-200 align-top dark:border-zinc-800">
                  <td className="py-2 pr-3">
                    <Link to="/items/$itemId" params={{ itemId: lot.itemId }} className="font-medium hover:underline">
                      {lot.quantity > 1 ? `${lot.quantity} × ` : ""}
                      {lot.name}
                    </Link>
                    <div className="text-xs text-zinc-600 dark:text-zinc-400">
                      {lot.setName}
                      {lot.number ? ` · ${lot.number}` : ""} ·{" "}
                      {copyDescription({ ...lot, language: "", sealedCondition: null })}
                    </div>
                    <div className="text-xs text-zinc-600 sm:hidden dark:text-zinc-400">
                      {formatDay(lot.acquiredOn, locale)}
                      {lot.costMinor === null ? "" : ` · ${m.portfolio_cost()} ${formatMinor(lot.costMinor, currency)}`}
                    </div>
                  </td>
                  <td className="hidden whitespace-nowrap py-2 pr-3 sm:table-cell">
                    {formatDay(lot.acquiredOn, locale)}
                  </td>
                  <td className="hidden py-2 text-right tabular-nums sm:table-cell">
                    {lot.costMinor === null ? "—" : formatMinor(lot.costMinor, currency)}
                  </td>
                  <td className="py-2 text-right tabular-nums">
                    {lot.valueMinor === null ? m.portfolio_no_price() : formatMinor(lot.valueMinor, currency)}
                  </td>
                  <td className={`py-2 text-right tabular-nums ${gainTone(lot.gainMinor)}`}>
                    {lot.gainMinor === null ? "—" : formatSignedMinor(lot.gainMinor, currency)}
                    {lot.gainPercent !== null ? (
                      <div className="text-xs">{formatPercent(lot.gainPercent, locale)}</div>
                    ) : null}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </Card>
      <LoadMoreButton query={lots}>{m.portfolio_load_more()}</LoadMoreButton>
    </section>
  );
}
