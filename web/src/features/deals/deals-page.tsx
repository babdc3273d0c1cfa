// Deals: the user's deals in tabs, each with its status and its next steps at hand.
import { useInfiniteQuery } from "@tanstack/react-query";
import { getRouteApi, Link } from "@tanstack/react-router";
import { EmptyState, LoadMoreButton, PageTitle, RetryError, Spinner } from "@/components/ui";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { ActionPanel } from "./action-panel";
import { type Deal, type DealListTab, dealListQueryOptions, dealListTab } from "./api";
import { counterpartName, STATUS_LABELS } from "./texts";
import { dealStatus } from "./timeline";

const dealsRoute = getRouteApi("/_authed/board/deals");

const TABS: Array<{ tab: DealListTab; label: () => string }> = [
  { tab: "open", label: m.deals_tab_open },
  { tab: "completed", label: m.deals_tab_completed },
  { tab: "cancelled", label: m.deals_tab_cancelled },
];

export function DealsPage() {
  const tab = dealListTab(dealsRoute.useSearch().tab);
  return (
    <div className="flex max-w-3xl flex-col">
      <PageTitle>{m.deals_title()}</PageTitle>
      <nav
        aria-label={m.deals_tabs_label()}
        className="mb-6 flex gap-1 overflow-x-auto border-b border-zinc-200 dark:border-zinc-800"
      >
        {TABS.map((t) => (
          <Link
            key={t.tab}
            to="/board/deals"
            search={{ tab: t.tab }}
            aria-current={t.tab === tab ? "page" : undefined}
            className={`-mb-px whitespace-nowrap border-b-2 px-4 py-2 text-sm font-semibold ${t.tab === tab ? "border-amber-500 text-zinc-950 dark:text-white" : "border-transparent text-zinc-600 hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-white"}`}
          >
            {t.label()}
          </Link>
        ))}
      </nav>
      <DealList key={tab} tab={tab} />
    </div>
  );
}

function DealList({ tab }: { tab: DealListTab }) {
  const query = useInfiniteQuery(dealListQueryOptions(tab));
  if (query.isPending) return <Spinner label={m.loading()} />;
  if (query.isError)
    return <RetryError text={m.deals_error()} onRetry={() => query.refetch()} busy={query.isFetching} />;
  const deals = query.data.pages.flatMap((p) => p.items);
  if (!deals.length) return <EmptyState title={m.deals_empty_title()} text={m.deals_empty_text()} />;
  return (
    <>
      <ul className="flex flex-col gap-3">
        {deals.map((deal) => (
          <DealCard key={deal.id} deal={deal} />
        ))}
      </ul>
      <LoadMoreButton query={query}>{m.deals_load_more()}</LoadMoreButton>
    </>
  );
}

export function DealSummary({ deal }: { deal: Deal }) {
  const first = deal.lines[0];
  const more = deal.lines.length > 1 ? ` +${deal.lines.length - 1}` : "";
  return (
    <div className="flex flex-wrap items-start justify-between gap-2">
      <div className="flex min-w-0 flex-col">
        <span className="truncate font-semibold">
          {first?.title ?? ""}
          {more}
        </span>
        <span className="text-sm text-zinc-600 dark:text-zinc-400">
          {deal.role === "seller" ? m.deals_role_seller() : m.deals_role_buyer()} ·{" "}
          {m.deals_with({ name: counterpartName(deal) })}
        </span>
      </div>
      <div className="flex flex-col items-end gap-1">
        <span className="font-semibold">{formatMoney(deal.total.amount, deal.total.currency)}</span>
        <span className="rounded-full bg-zinc-100 px-2 py-0.5 text-xs font-semibold dark:bg-zinc-800">
          {STATUS_LABELS[dealStatus(deal)]()}
        </span>
      </div>
    </div>
  );
}

function DealCard({ deal }: { deal: Deal }) {
  return (
    <li className="flex flex-col gap-3 rounded-xl border border-zinc-200 bg-white p-4 dark:border-zinc-800 dark:bg-zinc-900">
      <DealSummary deal={deal} />
      {deal.status === "pending" || deal.status === "confirmed" ? <ActionPanel deal={deal} blocks={false} /> : null}
      <Link
        to="/board/deals/$dealId"
        params={{ dealId: deal.id }}
        className="self-start text-sm font-semibold text-amber-700 hover:underline dark:text-amber-400"
      >
        {m.deals_open_deal()}
      </Link>
    </li>
  );
}
