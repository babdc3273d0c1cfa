// The binder list: each binder with its cover, how many pockets are planned and filled,
// the value of its copies and its progress, and the dialog that makes a new one.
import { useQuery } from "@tanstack/react-query";
import { Link, useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { Button, EmptyState, PageTitle, RetryError, Spinner } from "@/components/ui";
import { CardFace } from "@/components/card-face";
import { useMoney } from "@/features/catalog";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { type BinderSummary, bindersQueryOptions } from "./api";
import { BinderDialog } from "./binder-dialog";

export function BindersPage() {
  const list = useQuery(bindersQueryOptions);
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);
  return (
    <div className="flex flex-col gap-4">
      <PageTitle actions={<Button onClick={() => setCreating(true)}>{m.binders_new()}</Button>}>
        {m.nav_binders()}
      </PageTitle>
      {list.isPending ? (
        <Spinner label={m.binders_loading()} />
      ) : list.isError ? (
        <RetryError text={m.binders_error_load()} onRetry={list.refetch} busy={list.isFetching} />
      ) : list.data.items.filter((b) => !b.isBulk && !b.isSlabs).length === 0 &&
        list.data.items.every((b) => b.copies === 0) ? (
        <EmptyState
          title={m.binders_empty_title()}
          text={m.binders_empty_text()}
          action={<Button onClick={() => setCreating(true)}>{m.binders_new()}</Button>}
        />
      ) : (
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(15rem,1fr))] gap-4">
          {list.data.items.map((b) => (
            <BinderCard key={b.id} binder={b} />
          ))}
        </ul>
      )}
      {creating ? (
        <BinderDialog
          binder={null}
          open
          onClose={() => setCreating(false)}
          onSaved={(b) => void navigate({ to: "/binders/$binderId", params: { binderId: b.id } })}
        />
      ) : null}
    </div>
  );
}

function BinderCard({ binder }: { binder: BinderSummary }) {
  const { currency, rates } = useMoney();
  const rate = rates[currency];
  const value = rate ? formatMoney(binder.valueUsd * rate, currency) : formatMoney(binder.valueUsd, "USD");
  const progress = binder.planned ? Math.round((binder.owned / binder.planned) * 100) : 0;
  const name = binder.isBulk ? m.binders_bulk_name() : binder.isSlabs ? m.binders_slabs_name() : binder.name;
  return (
    <li>
      <Link
        to="/binders/$binderId"
        params={{ binderId: binder.id }}
        className="flex h-full gap-3 rounded-2xl border border-zinc-200 bg-white p-3 shadow-sm transition hover:border-amber-400 focus-visible:outline-2 focus-visible:outline-amber-500 dark:border-zinc-800 dark:bg-zinc-900"
      >
        <div className="w-20 shrink-0">
          {binder.cover ? (
            <CardFace item={{ ...binder.cover, image: null }} decorative />
          ) : (
            <div className="aspect-[63/88] w-full rounded-lg border border-dashed border-zinc-300 dark:border-zinc-700" />
          )}
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <h2 className="truncate font-semibold">{name}</h2>
          <p className="text-xs text-zinc-600 dark:text-zinc-400">
            {m.binders_counts({ owned: binder.owned, planned: binder.planned })}
          </p>
          <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.binders_copies({ count: binder.copies })}</p>
          <p className="text-sm font-semibold tabular-nums">{value}</p>
          <div
            role="progressbar"
            aria-label={m.binders_progress()}
            aria-valuenow={progress}
            aria-valuemin={0}
            aria-valuemax={100}
            className="mt-auto h-1.5 overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
          >
            <div className="h-full bg-amber-500" style={{ width: `${progress}%` }} />
          </div>
          <div className="flex flex-wrap gap-1 text-[0.65rem] font-semibold">
            {binder.openForTrade ? <Badge>{m.binders_badge_trade({ percent: binder.tradePercent })}</Badge> : null}
            {binder.upForSale ? <Badge>{m.binders_badge_sale({ percent: binder.salePercent })}</Badge> : null}
            {binder.autoAssign ? <Badge>{m.binders_badge_auto()}</Badge> : null}
          </div>
        </div>
      </Link>
    </li>
  );
}

function Badge({ children }: { children: string }) {
  return (
    <span className="rounded-full bg-amber-100 px-2 py-0.5 text-amber-900 dark:bg-amber-900/40 dark:text-amber-200">
      {children}
    </span>
  );
}
