// The dashboard: what the collection is worth and how that moved, what was added lately, the
// sets closest to complete, quick ways onwards and what waits in the inbox. A user without
// cards sees the three first steps instead of empty figures.
import type { ReactNode } from "react";
import { Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Card, RetryError } from "@/components/ui";
import { formatMoney } from "@/lib/money";
import { variantName } from "@/lib/catalogue-names";
import { conversationsUnreadQueryOptions, notificationsUnreadQueryOptions } from "@/features/realtime";
import { useRealtimeStatus } from "@/features/realtime";
import { sessionQueryOptions } from "@/features/session";
import { featureEnabled, metaQueryOptions } from "@/lib/meta";
import { getLocale } from "@/paraglide/runtime.js";
import { StrokeIcon } from "@/components/ui/icon";
import { m } from "@/paraglide/messages.js";
import { dashboardQueryOptions, type DashboardSummary, type ValueChange } from "./api";
import { ExtrasTip } from "./extras-tip";
import { completionPercent, trend } from "./model";
import { BadgeEmblem, Bone, Skeleton, badgeName, formatAgo, formatDate, linkCard } from "./parts";

const heading = "text-base font-semibold";
const muted = "text-sm text-zinc-600 dark:text-zinc-400";

export function DashboardPage() {
  const query = useQuery(dashboardQueryOptions);
  const { data: session } = useQuery(sessionQueryOptions);
  const name = session?.me?.profile.displayName;
  return (
    <div className="flex flex-col gap-6">
      <header className="flex flex-col gap-1">
        <h1 className="text-2xl font-bold tracking-tight">{m.nav_dashboard()}</h1>
        <p className={muted}>{name ? m.home_greeting({ name }) : m.home_greeting_plain()}</p>
      </header>
      {query.data ? (
        <Summary summary={query.data} />
      ) : query.isError ? (
        <RetryError text={m.home_error()} onRetry={query.refetch} busy={query.isFetching} />
      ) : (
        <DashboardSkeleton />
      )}
    </div>
  );
}

function Summary({ summary }: { summary: DashboardSummary }) {
  if (summary.totals.copies === 0) {
    return (
      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <FirstSteps />
        <div className="flex flex-col gap-6">
          <QuickActions />
          <Activity summary={summary} />
        </div>
      </div>
    );
  }
  return (
    <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
      <ExtrasTip />
      <ValueCard summary={summary} />
      <QuickActions />
      <RecentlyAdded summary={summary} />
      <ClosestSets summary={summary} />
      <Activity summary={summary} />
      <NewestBadges summary={summary} />
    </div>
  );
}

function ValueCard({ summary }: { summary: DashboardSummary }) {
  const { value, totals } = summary;
  const stats: Array<[string, number]> = [
    [m.home_totals_copies(), totals.copies],
    [m.home_totals_cards(), totals.distinctCards],
    [m.home_totals_sealed(), totals.sealed],
  ];
  const number = new Intl.NumberFormat(getLocale());
  return (
    <Card className="lg:col-span-2">
      <div className="flex flex-col gap-5">
        <div className="flex flex-col gap-1">
          <h2 className={muted}>{m.home_value_title()}</h2>
          <p className="text-3xl font-bold tabular-nums tracking-tight sm:text-4xl" data-testid="collection-value">
            {formatMoney(value.amount, value.currency)}
          </p>
          <div className="mt-1 flex flex-wrap gap-2">
            <ChangeChip label={m.home_change_7d()} change={value.change7d} currency={value.currency} />
            <ChangeChip label={m.home_change_30d()} change={value.change30d} currency={value.currency} />
          </div>
          {value.unpricedCopies > 0 ? (
            <p className={`${muted} mt-1`}>{m.home_value_unpriced({ count: number.format(value.unpricedCopies) })}</p>
          ) : null}
          {value.ratesDate && value.currency !== "USD" ? (
            <p className="text-xs text-zinc-500 dark:text-zinc-400">
              {m.home_value_rates({ date: formatDate(value.ratesDate) })}
            </p>
          ) : null}
        </div>
        <dl className="grid grid-cols-3 items-end gap-3 border-t border-zinc-200 pt-4 dark:border-zinc-800">
          {stats.map(([label, n]) => (
            <div key={label} className="flex min-w-0 flex-col">
              <dt className="hyphens-auto break-words text-xs leading-snug text-zinc-600 dark:text-zinc-400">
                {label}
              </dt>
              <dd className="text-xl font-bold tabular-nums">{number.format(n)}</dd>
            </div>
          ))}
        </dl>
      </div>
    </Card>
  );
}

function ChangeChip({ label, change, currency }: { label: string; change: ValueChange | null; currency: string }) {
  const base = "inline-flex items-center gap-1.5 rounded-full px-2.5 py-1 text-xs font-semibold";
  if (!change)
    return (
      <span className={`${base} bg-zinc-100 text-zinc-600 dark:bg-zinc-800 dark:text-zinc-400`}>
        {label}: {m.home_change_none()}
      </span>
    );
  const direction = trend(change.amount);
  const amount = formatMoney(Math.abs(change.amount), currency);
  const percent =
    change.percent === null
      ? "–"
      : new Intl.NumberFormat(getLocale(), { style: "percent", maximumFractionDigits: 1 }).format(
          Math.abs(change.percent) / 100,
        );
  const text =
    direction === "up"
      ? m.home_change_up({ amount, percent })
      : direction === "down"
        ? m.home_change_down({ amount, percent })
        : m.home_change_flat();
  const tone = {
    up: "bg-emerald-50 text-emerald-800 dark:bg-emerald-500/15 dark:text-emerald-300",
    down: "bg-red-50 text-red-800 dark:bg-red-500/15 dark:text-red-300",
    flat: "bg-zinc-100 text-zinc-700 dark:bg-zinc-800 dark:text-zinc-300",
  }[direction];
  const arrow = { up: "↑", down: "↓", flat: "→" }[direction];
  return (
    <span className={`${base} ${tone}`} data-testid={`change-${change.days}`}>
      <span aria-hidden="true">{arrow}</span>
      <span>
        {label}: {text}
      </span>
    </span>
  );
}

const actionClass =
  "flex items-center gap-3 rounded-xl border border-zinc-200 px-3 py-2.5 text-sm font-semibold transition hover:border-amber-400 hover:bg-amber-50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 dark:border-zinc-800 dark:hover:border-amber-400 dark:hover:bg-amber-400/10";

function ActionIcon({ path }: { path: string }) {
  return (
    <span
      aria-hidden="true"
      className="inline-flex size-8 shrink-0 items-center justify-center rounded-lg bg-amber-100 text-amber-800 dark:bg-amber-400/15 dark:text-amber-300"
    >
      <StrokeIcon className="size-4">
        <path d={path} />
      </StrokeIcon>
    </span>
  );
}

function QuickActions() {
  const { data: meta } = useQuery(metaQueryOptions);
  return (
    <Card>
      <h2 className={`${heading} mb-3`}>{m.home_actions_title()}</h2>
      <ul className="flex flex-col gap-2">
        <li>
          <Link to="/cards" className={actionClass}>
            <ActionIcon path="M12 5v14M5 12h14" />
            {m.home_action_add()}
          </Link>
        </li>
        <li>
          <Link to="/my-cards" className={actionClass}>
            <ActionIcon path="M4 6h16M4 12h16M4 18h10" />
            {m.home_action_my_cards()}
          </Link>
        </li>
        {featureEnabled(meta, "board") ? (
          <li>
            <Link to="/board/mine" search={{ tab: "active" }} className={actionClass}>
              <ActionIcon path="M3 9h18l-2 11H5L3 9Zm4 0V6a5 5 0 0 1 10 0v3" />
              {m.home_action_sell()}
            </Link>
          </li>
        ) : null}
      </ul>
    </Card>
  );
}

function RecentlyAdded({ summary }: { summary: DashboardSummary }) {
  return (
    <Card className="lg:col-span-2">
      <div className="mb-3 flex flex-wrap items-baseline justify-between gap-2">
        <h2 className={heading}>{m.home_recent_title()}</h2>
        <Link to="/my-cards" className="text-sm font-semibold hover:underline">
          {m.home_recent_all()}
        </Link>
      </div>
      <ul className="-mx-2 flex flex-col">
        {summary.recentCopies.map((copy) => (
          <li key={copy.id}>
            <Link
              to="/items/$itemId"
              params={{ itemId: copy.itemId }}
              className={`${linkCard} flex items-center gap-3 px-2 py-2`}
            >
              <span className="flex min-w-0 flex-1 flex-col">
                <span className="truncate text-sm font-semibold">{copy.name}</span>
                <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">
                  {[
                    copy.setName,
                    copy.number ? `#${copy.number}` : null,
                    copy.kind === "card" ? variantName(copy.variant) : null,
                  ]
                    .filter(Boolean)
                    .join(" · ")}
                </span>
              </span>
              {copy.quantity > 1 ? (
                <span className="rounded-full bg-zinc-100 px-2 py-0.5 text-xs font-semibold tabular-nums dark:bg-zinc-800">
                  {m.home_recent_quantity({ count: String(copy.quantity) })}
                </span>
              ) : null}
              <span className="shrink-0 text-xs text-zinc-500 dark:text-zinc-400">{formatAgo(copy.addedAt)}</span>
            </Link>
          </li>
        ))}
      </ul>
    </Card>
  );
}

function ClosestSets({ summary }: { summary: DashboardSummary }) {
  return (
    <Card>
      <h2 className={`${heading} mb-3`}>{m.home_sets_title()}</h2>
      {summary.closestSets.length === 0 ? (
        <p className={muted}>{m.home_sets_empty()}</p>
      ) : (
        <ul className="-mx-2 flex flex-col gap-1">
          {summary.closestSets.map((set) => {
            const percent = completionPercent(set.owned, set.total);
            const progress = m.home_sets_progress({ owned: String(set.owned), total: String(set.total) });
            return (
              <li key={set.setId}>
                <Link
                  to="/sets/$setId"
                  params={{ setId: set.setId }}
                  className={`${linkCard} flex flex-col gap-1.5 px-2 py-2`}
                >
                  <span className="flex items-baseline justify-between gap-2">
                    <span className="truncate text-sm font-semibold">{set.setName}</span>
                    <span className="shrink-0 text-xs tabular-nums text-zinc-600 dark:text-zinc-400">{progress}</span>
                  </span>
                  <span
                    role="progressbar"
                    aria-label={set.setName}
                    aria-valuemin={0}
                    aria-valuemax={set.total}
                    aria-valuenow={set.owned}
                    aria-valuetext={progress}
                    className="block h-2 overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
                  >
                    <span className="block h-full rounded-full bg-brand" style={{ width: `${percent}%` }} />
                  </span>
                </Link>
              </li>
            );
          })}
        </ul>
      )}
    </Card>
  );
}

function CountRow({
  to,
  label,
  count,
  children,
}: {
  to: "/board/mine" | "/messages" | "/notifications";
  label: string;
  count: number;
  children?: ReactNode;
}) {
  const number = new Intl.NumberFormat(getLocale()).format(count);
  return (
    <li>
      <Link
        to={to}
        search={to === "/board/mine" ? { tab: "active" } : undefined}
        className={`${linkCard} flex items-center justify-between gap-3 px-2 py-2 text-sm`}
      >
        <span className="font-medium">{label}</span>
        <span
          className={`min-w-7 rounded-full px-2 py-0.5 text-center text-xs font-bold tabular-nums ${count > 0 ? "bg-amber-100 text-amber-900 dark:bg-amber-400/20 dark:text-amber-200" : "bg-zinc-100 text-zinc-600 dark:bg-zinc-800 dark:text-zinc-400"}`}
        >
          {number}
        </span>
        {children}
      </Link>
    </li>
  );
}

function Activity({ summary }: { summary: DashboardSummary }) {
  const { data: meta } = useQuery(metaQueryOptions);
  // The header's live counters, which the realtime channel keeps current; the summary's
  // figures stand in until they are read.
  const open = useRealtimeStatus() === "open";
  const { data: notifications = summary.unread.notifications } = useQuery(notificationsUnreadQueryOptions(open));
  const { data: conversations = summary.unread.conversations } = useQuery({
    ...conversationsUnreadQueryOptions(open),
    enabled: featureEnabled(meta, "chat"),
  });
  return (
    <Card>
      <h2 className={`${heading} mb-2`}>{m.home_activity_title()}</h2>
      <ul className="-mx-2 flex flex-col">
        {featureEnabled(meta, "board") ? (
          <CountRow to="/board/mine" label={m.home_offers_active()} count={summary.activeOffers} />
        ) : null}
        {featureEnabled(meta, "chat") ? (
          <CountRow to="/messages" label={m.home_unread_messages()} count={conversations} />
        ) : null}
        <CountRow to="/notifications" label={m.home_unread_notifications()} count={notifications} />
      </ul>
    </Card>
  );
}

function NewestBadges({ summary }: { summary: DashboardSummary }) {
  return (
    <Card className="lg:col-span-2">
      <div className="mb-3 flex flex-wrap items-baseline justify-between gap-2">
        <h2 className={heading}>{m.home_badges_title()}</h2>
        <Link to="/badges" className="text-sm font-semibold hover:underline">
          {m.home_badges_all()}
        </Link>
      </div>
      {summary.newestBadges.length === 0 ? (
        <p className={muted}>{m.home_badges_none()}</p>
      ) : (
        <ul className="grid grid-cols-1 gap-3 sm:grid-cols-3">
          {summary.newestBadges.map((badge) => (
            <li key={badge.id} className="flex items-center gap-3">
              <BadgeEmblem earned size="size-10" />
              <span className="flex min-w-0 flex-col">
                <span className="truncate text-sm font-semibold">{badgeName(badge)}</span>
                <span className="text-xs text-zinc-600 dark:text-zinc-400">{formatDate(badge.earnedAt)}</span>
              </span>
            </li>
          ))}
        </ul>
      )}
    </Card>
  );
}

const STEPS = [
  { title: () => m.home_step_find_title(), text: () => m.home_step_find_text() },
  { title: () => m.home_step_add_title(), text: () => m.home_step_add_text() },
  { title: () => m.home_step_trade_title(), text: () => m.home_step_trade_text() },
];

function FirstSteps() {
  return (
    <Card className="lg:col-span-2">
      <div className="flex flex-col gap-4">
        <div className="flex flex-col gap-1">
          <h2 className="text-xl font-bold">{m.home_welcome_title()}</h2>
          <p className={muted}>{m.home_welcome_text()}</p>
        </div>
        <ol className="flex flex-col gap-3">
          {STEPS.map((step, i) => (
            // biome-ignore lint/suspicious/noArrayIndexKey: a fixed list that is never reordered; its items have no identity of their own
            <li key={i} className="flex gap-3">
              <span
                aria-hidden="true"
                className="inline-flex size-8 shrink-0 items-center justify-center rounded-full bg-brand text-sm font-bold text-zinc-950"
              >
                {i + 1}
              </span>
              <span className="flex flex-col">
                <span className="font-semibold">{step.title()}</span>
                <span className={muted}>{step.text()}</span>
              </span>
            </li>
          ))}
        </ol>
        <Link
          to="/cards"
          className="inline-flex self-start rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950 hover:bg-amber-400 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500"
        >
          {m.home_action_add()}
        </Link>
      </div>
    </Card>
  );
}

function DashboardSkeleton() {
  const card = "rounded-2xl border border-zinc-200 bg-white p-5 shadow-sm dark:border-zinc-800 dark:bg-zinc-900";
  return (
    <Skeleton label={m.home_loading()}>
      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <div className={`${card} flex flex-col gap-3 lg:col-span-2`}>
          <Bone className="h-4 w-32" />
          <Bone className="h-10 w-56" />
          <div className="flex gap-2">
            <Bone className="h-6 w-32" />
            <Bone className="h-6 w-32" />
          </div>
          <div className="mt-2 grid grid-cols-3 gap-3">
            <Bone className="h-10" />
            <Bone className="h-10" />
            <Bone className="h-10" />
          </div>
        </div>
        <div className={`${card} flex flex-col gap-2`}>
          <Bone className="h-4 w-28" />
          <Bone className="h-12" />
          <Bone className="h-12" />
          <Bone className="h-12" />
        </div>
        <div className={`${card} flex flex-col gap-3 lg:col-span-2`}>
          <Bone className="h-4 w-36" />
          {[0, 1, 2, 3].map((i) => (
            <Bone key={i} className="h-9" />
          ))}
        </div>
        <div className={`${card} flex flex-col gap-3`}>
          <Bone className="h-4 w-40" />
          {[0, 1, 2].map((i) => (
            <Bone key={i} className="h-9" />
          ))}
        </div>
      </div>
    </Skeleton>
  );
}
