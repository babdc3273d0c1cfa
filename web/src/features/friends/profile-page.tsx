import type { ReactNode } from "react";
// A user's public profile as the viewer may see it: who they are, how they trade, and the
// binders and wishlists they show to the viewer. A closed profile shows the name only.
import { useQuery } from "@tanstack/react-query";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { DateTime } from "luxon";
import { Button, Card, EmptyState, PageSpinner, RetryError } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { useOpenConversationMutation } from "@/features/messages/api";
import { ApiError } from "@/lib/api/client";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { userRatingsQueryOptions } from "@/features/deals/api";
import { type PublicProfile, profileQueryOptions } from "./api";
import { RelationButton } from "./relation-button";

const route = getRouteApi("/_authed/u/$username");

export function ProfilePage() {
  const { username } = route.useParams();
  const query = useQuery(profileQueryOptions(username));
  if (query.isPending) return <PageSpinner />;
  if (query.isError) {
    if (query.error instanceof ApiError && query.error.status === 404)
      return <EmptyState title={m.profile_missing_title()} text={m.profile_missing_text()} />;
    return <RetryError text={m.profile_error()} onRetry={query.refetch} busy={query.isFetching} />;
  }
  const p = query.data;
  return (
    <div className="flex flex-col gap-6">
      <ProfileHeader profile={p} />
      {p.visible ? (
        <>
          <Stats profile={p} />
          <Lists profile={p} />
        </>
      ) : (
        <EmptyState
          title={p.visibility === "friends" ? m.profile_friends_only_title() : m.profile_private_title()}
          text={p.visibility === "friends" ? m.profile_friends_only_text() : m.profile_private_text()}
        />
      )}
    </div>
  );
}

function ProfileHeader({ profile: p }: { profile: PublicProfile }) {
  const navigate = useNavigate();
  const message = useOpenConversationMutation({
    onSuccess: (opened) =>
      void navigate({ to: "/messages/$conversationId", params: { conversationId: opened.conversation.id } }),
  });
  return (
    <Card>
      <div className="flex flex-wrap items-center gap-4">
        <span
          aria-hidden="true"
          className="flex size-16 shrink-0 items-center justify-center rounded-full bg-amber-100 text-2xl font-bold text-amber-900 dark:bg-amber-500/20 dark:text-amber-200"
        >
          {p.displayName.slice(0, 1).toUpperCase()}
        </span>
        <div className="min-w-0 flex-1">
          <h1 className="truncate text-2xl font-bold tracking-tight">{p.displayName}</h1>
          <p className="truncate text-sm text-zinc-600 dark:text-zinc-400">
            @{p.username}
            {p.place ? ` · ${p.place}` : ""}
            {p.relation === "friend" ? ` · ${m.profile_is_friend()}` : ""}
          </p>
          {p.memberSince ? (
            <p className="text-xs text-zinc-500 dark:text-zinc-400">
              {m.profile_member_since({
                date: DateTime.fromJSDate(new Date(p.memberSince)).setLocale(getLocale()).toLocaleString({
                  month: "long",
                  year: "numeric",
                }),
              })}
            </p>
          ) : null}
        </div>
        {p.relation !== "self" && !p.blocked ? (
          <div className="flex flex-wrap gap-2">
            <RelationButton relation={p.relation} username={p.username} name={p.displayName} />
            <Button
              variant="secondary"
              busy={message.isPending}
              onClick={() => message.mutate(p.username, { onError: () => toast(m.profile_message_failed(), "error") })}
            >
              {m.profile_message()}
            </Button>
          </div>
        ) : null}
      </div>
      {p.bio ? <p className="mt-4 whitespace-pre-wrap text-sm">{p.bio}</p> : null}
      {p.blocked ? <p className="mt-4 text-sm text-zinc-600 dark:text-zinc-400">{m.profile_blocked()}</p> : null}
    </Card>
  );
}

function Stats({ profile: p }: { profile: PublicProfile }) {
  const ratings = useQuery(userRatingsQueryOptions(p.username));
  const stats = [
    { label: m.profile_stat_friends(), value: (p.friendCount ?? 0).toLocaleString(getLocale()) },
    { label: m.profile_stat_cards(), value: (p.copyCount ?? 0).toLocaleString(getLocale()) },
    { label: m.profile_stat_trade(), value: (p.tradeCardCount ?? 0).toLocaleString(getLocale()) },
    { label: m.profile_stat_deals(), value: (p.completedDeals ?? 0).toLocaleString(getLocale()) },
  ];
  const rated = ratings.data && ratings.data.average !== null ? ratings.data : null;
  return (
    <dl className="grid grid-cols-2 gap-3 sm:grid-cols-5">
      {stats.map((s) => (
        <Stat key={s.label} label={s.label}>
          {s.value}
        </Stat>
      ))}
      <Stat label={m.profile_stat_rating()}>
        {rated ? (
          <span title={m.profile_rating_count({ count: String(rated.count) })}>
            {rated.average?.toLocaleString(getLocale(), { minimumFractionDigits: 1 })}
            <span aria-hidden="true" className="text-amber-500">
              {" "}
              ★
            </span>
            <span className="ml-1 text-sm font-normal text-zinc-600 dark:text-zinc-400">({rated.count})</span>
          </span>
        ) : (
          <span className="text-base font-normal text-zinc-600 dark:text-zinc-400">{m.profile_rating_none()}</span>
        )}
      </Stat>
    </dl>
  );
}

function Stat({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="rounded-2xl border border-zinc-200 bg-white p-4 dark:border-zinc-800 dark:bg-zinc-900">
      <dt className="text-xs text-zinc-600 dark:text-zinc-400">{label}</dt>
      <dd className="text-2xl font-bold tabular-nums">{children}</dd>
    </div>
  );
}

function Lists({ profile: p }: { profile: PublicProfile }) {
  return (
    <div className="grid gap-6 md:grid-cols-2">
      <Card>
        <div className="flex flex-wrap items-center justify-between gap-2">
          <h2 className="text-lg font-semibold">{m.profile_binders()}</h2>
          {(p.tradeCardCount ?? 0) > 0 || p.binders.some((b) => b.openForTrade) ? (
            <Link
              to="/u/$username/binder"
              params={{ username: p.username }}
              className="text-sm font-semibold text-amber-700 hover:underline dark:text-amber-300"
            >
              {m.profile_trade_binder()}
            </Link>
          ) : null}
        </div>
        {p.binders.length ? (
          <ul className="mt-2 divide-y divide-zinc-200 dark:divide-zinc-800">
            {p.binders.map((b) => (
              <li key={b.id} className="flex justify-between gap-2 py-2 text-sm">
                <span className="truncate">{b.name}</span>
                <span className="shrink-0 text-zinc-600 tabular-nums dark:text-zinc-400">
                  {m.profile_card_count({ count: b.cardCount })}
                </span>
              </li>
            ))}
          </ul>
        ) : (
          <p className="mt-2 text-sm text-zinc-600 dark:text-zinc-400">{m.profile_none_shown()}</p>
        )}
      </Card>
      <Card>
        <h2 className="text-lg font-semibold">{m.profile_wishlists()}</h2>
        {p.wishlists.length ? (
          <ul className="mt-2 divide-y divide-zinc-200 dark:divide-zinc-800">
            {p.wishlists.map((w) => (
              <li key={w.id} className="flex justify-between gap-2 py-2 text-sm">
                <Link
                  to="/wishlists/$wishlistId"
                  params={{ wishlistId: w.id }}
                  className="truncate font-semibold hover:underline"
                >
                  {w.name}
                </Link>
                <span className="shrink-0 text-zinc-600 tabular-nums dark:text-zinc-400">
                  {m.profile_card_count({ count: w.itemCount })}
                </span>
              </li>
            ))}
          </ul>
        ) : (
          <p className="mt-2 text-sm text-zinc-600 dark:text-zinc-400">{m.profile_none_shown()}</p>
        )}
      </Card>
    </div>
  );
}
