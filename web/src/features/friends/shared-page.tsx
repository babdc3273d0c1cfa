// A shared link: one binder, one set's progress or a profile's trade cards, shown to anyone
// with the link (signed in or not) as far as the owner's visibility settings allow.
import { useEffect } from "react";
import { useQuery } from "@tanstack/react-query";
import { getRouteApi, Link } from "@tanstack/react-router";
import { EmptyState, PageSpinner, RetryError } from "@/components/ui";
import { ApiError } from "@/lib/api/client";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { countShareOpen, type SharedView, sharedQueryOptions } from "./api";
import { PublicCardGrid } from "./public-cards";

const route = getRouteApi("/s/$token");

export function SharedPage() {
  const { token } = route.useParams();
  const query = useQuery(sharedQueryOptions(token));
  useEffect(() => {
    void countShareOpen(token).catch(() => {});
  }, [token]);
  return (
    <main className="mx-auto flex min-h-dvh w-full max-w-5xl flex-col gap-6 px-4 py-8 sm:px-6">
      <Link to="/" className="flex items-center gap-2 self-start font-display text-lg font-bold">
        <img src="/brand/quorvel-logo-mono.svg" alt="" width={28} height={28} className="dark:invert" />
        {m.app_name()}
      </Link>
      {query.isPending ? (
        <PageSpinner />
      ) : query.isError ? (
        <SharedError error={query.error} retry={query.refetch} busy={query.isFetching} />
      ) : (
        <SharedContent view={query.data} />
      )}
    </main>
  );
}

function SharedError({ error, retry, busy }: { error: Error; retry: () => unknown; busy: boolean }) {
  if (error instanceof ApiError && error.code === "share_revoked")
    return <EmptyState title={m.share_revoked_title()} text={m.share_revoked_text()} />;
  if (error instanceof ApiError && error.code === "share_private")
    return <EmptyState title={m.share_private_title()} text={m.share_private_text()} />;
  if (error instanceof ApiError && (error.status === 404 || error.status === 400))
    return <EmptyState title={m.share_missing_title()} text={m.share_missing_text()} />;
  return <RetryError text={m.share_error_load()} onRetry={retry} busy={busy} />;
}

function SharedContent({ view }: { view: SharedView }) {
  const distinct = new Set(view.cards.map((c) => c.item.id)).size;
  const percent = view.total ? Math.round((distinct / view.total) * 100) : null;
  return (
    <>
      <header className="flex flex-col gap-1">
        <p className="text-sm text-zinc-600 dark:text-zinc-400">
          {m.share_by({ name: view.owner.displayName, username: view.owner.username })}
        </p>
        <h1 className="text-2xl font-bold tracking-tight">{view.title}</h1>
        <p className="text-sm text-zinc-600 dark:text-zinc-400">
          {view.targetType === "profile" ? m.share_kind_profile() : m.share_card_count({ count: view.cards.length })}
        </p>
      </header>
      {view.total !== null && percent !== null ? (
        <div className="flex flex-col gap-1" data-testid="share-progress">
          <div className="flex justify-between text-sm">
            <span>{m.share_progress({ have: distinct.toLocaleString(getLocale()), total: view.total })}</span>
            <span className="tabular-nums">{percent}%</span>
          </div>
          <div
            className="h-3 overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={view.total}
            aria-valuenow={distinct}
            aria-label={m.share_progress_label()}
          >
            <div className="h-full rounded-full bg-amber-400" style={{ width: `${percent}%` }} />
          </div>
        </div>
      ) : null}
      {view.cards.length ? (
        <PublicCardGrid cards={view.cards} />
      ) : (
        <EmptyState title={m.share_empty_title()} text={m.share_empty_text()} />
      )}
    </>
  );
}
