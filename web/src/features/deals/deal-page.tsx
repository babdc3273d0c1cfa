// One deal: what it is about, its action panel and its timeline with the next steps.
import { useQuery } from "@tanstack/react-query";
import { getRouteApi, Link } from "@tanstack/react-router";
import { COURIERS } from "@quorvel/domain";
import { PageTitle, RetryError, Spinner } from "@/components/ui";
import { ApiError } from "@/lib/api/client";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { ActionPanel } from "./action-panel";
import { type DealDetail, dealQueryOptions } from "./api";
import { when } from "./blocks";
import { DealSummary } from "./deals-page";
import { eventDetail, eventLabel, NEXT_STEP_LABELS } from "./texts";
import { nextSteps } from "./timeline";

const dealRoute = getRouteApi("/_authed/board/deals/$dealId");

export function DealPage() {
  const { dealId } = dealRoute.useParams();
  const query = useQuery(dealQueryOptions(dealId));
  return (
    <div className="flex max-w-5xl flex-col gap-4">
      <Link to="/board/deals" search={{ tab: "open" }} className="text-sm font-semibold hover:underline">
        ← {m.deals_back()}
      </Link>
      <PageTitle>{m.deals_title()}</PageTitle>
      {query.isPending ? (
        <Spinner label={m.loading()} />
      ) : query.isError ? (
        query.error instanceof ApiError && query.error.status === 404 ? (
          <p>{m.deals_not_found()}</p>
        ) : (
          <RetryError text={m.deals_error()} onRetry={() => query.refetch()} busy={query.isFetching} />
        )
      ) : (
        <DealView detail={query.data} />
      )}
    </div>
  );
}

function DealView({ detail }: { detail: DealDetail }) {
  const { deal } = detail;
  return (
    <div className="grid gap-4 md:grid-cols-[3fr_2fr]">
      <div className="flex flex-col gap-4">
        <section className="flex flex-col gap-3 rounded-xl border border-zinc-200 bg-white p-4 dark:border-zinc-800 dark:bg-zinc-900">
          <DealSummary deal={deal} />
          <ul className="flex flex-col gap-1 text-sm" aria-label={m.deals_cards()}>
            {deal.lines.map((line) => (
              <li key={line.id} className="flex justify-between gap-2">
                <span className="min-w-0 truncate">
                  {line.quantity} × {line.title}
                </span>
                {line.unitPrice > 0 ? <span>{formatMoney(line.unitPrice, deal.total.currency)}</span> : null}
              </li>
            ))}
          </ul>
        </section>
        <ActionPanel deal={deal} />
      </div>
      <Timeline detail={detail} />
    </div>
  );
}

const courier = (code: string) => COURIERS.find((c) => c.id === code)?.name ?? code;

function Timeline({ detail }: { detail: DealDetail }) {
  const { deal, events } = detail;
  const ahead = nextSteps(deal);
  const actor = (who: string) =>
    who === "me" ? m.deals_by_you() : who === "system" ? m.deals_automatically() : m.deals_by_name({ name: `@${who}` });
  const format = {
    money: (n: number) => formatMoney(n, deal.total.currency),
    date: (iso: string) => when(iso),
    courier,
  };
  return (
    <section className="flex flex-col gap-2">
      <h2 className="font-display text-lg font-bold">{m.deals_timeline()}</h2>
      {events.length === 0 ? <p className="text-sm">{m.deals_no_steps()}</p> : null}
      <ol className="flex flex-col gap-3 border-l-2 border-zinc-200 pl-4 dark:border-zinc-800">
        {events.map((e) => {
          const extra = eventDetail(e.type, e.payload, format);
          return (
            <li key={e.id} className="relative text-sm">
              <span className="absolute -left-[23px] top-1 size-3 rounded-full bg-emerald-500" aria-hidden="true" />
              <p className="font-semibold">{eventLabel(e.type)}</p>
              <p className="text-zinc-600 dark:text-zinc-400">
                {actor(e.actor)} · {when(e.createdAt)}
                {extra ? ` · ${extra}` : ""}
              </p>
            </li>
          );
        })}
        {ahead.map((step, i) => (
          <li key={step} className="relative text-sm" aria-current={i === 0 ? "step" : undefined}>
            <span
              className={`absolute -left-[23px] top-1 size-3 rounded-full border-2 ${i === 0 ? "border-amber-500 bg-amber-200" : "border-zinc-300 bg-white dark:border-zinc-700 dark:bg-zinc-900"}`}
              aria-hidden="true"
            />
            <p className={i === 0 ? "font-semibold" : "text-zinc-600 dark:text-zinc-400"}>{NEXT_STEP_LABELS[step]()}</p>
            <p className="text-xs text-zinc-600 dark:text-zinc-400">
              {i === 0 ? m.deals_step_now() : m.deals_step_later()}
            </p>
          </li>
        ))}
      </ol>
    </section>
  );
}
