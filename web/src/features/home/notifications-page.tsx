// The notifications, newest first and page by page. Each one that names a target leads
// there; "Mark all as read" clears them, and with them the counter on the header bell.
import { useState, type ReactNode } from "react";
import { Link } from "@tanstack/react-router";
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { Button, EmptyState, ErrorText, LoadMoreButton, PageTitle, RetryError } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { notificationsUnreadQueryOptions } from "@/features/realtime";
import { useRealtimeStatus } from "@/features/realtime";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { markNotificationsRead, notificationsQueryOptions, type NotificationRecord } from "./api";
import { notificationTarget } from "./model";
import { Bone, Skeleton, formatAgo, formatDate } from "./parts";

const TYPE_TEXTS: Record<string, () => string> = {
  welcome: () => m.notification_welcome(),
  sale_strike: () => m.notification_sale_strike(),
  sale_appeal: () => m.notification_sale_appeal(),
  completion_milestone: () => m.notification_completion_milestone(),
  wishlist_price_alert: () => m.notification_wishlist_price_alert(),
};

/** A known kind reads in the interface language; any other shows the server's own text, if it sent one. */
function notificationText(n: NotificationRecord): string {
  if (Object.hasOwn(TYPE_TEXTS, n.type)) return TYPE_TEXTS[n.type]!();
  const message = n.data?.message;
  return typeof message === "string" && message.trim() ? message : m.notification_generic();
}

export function NotificationsPage() {
  const query = useInfiniteQuery(notificationsQueryOptions);
  const queryClient = useQueryClient();
  const open = useRealtimeStatus() === "open";
  const { data: unreadCount = 0 } = useQuery(notificationsUnreadQueryOptions(open));
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const items = query.data?.pages.flatMap((p) => p.items) ?? [];
  const unreadShown = items.some((n) => !n.readAt);

  const markAll = async () => {
    setBusy(true);
    setFailed(false);
    try {
      await markNotificationsRead(queryClient);
      toast(m.notifications_marked());
    } catch {
      setFailed(true);
    } finally {
      setBusy(false);
    }
  };

  return (
    <div className="flex flex-col gap-4">
      <PageTitle
        actions={
          <Button
            variant="secondary"
            onClick={markAll}
            busy={busy}
            disabled={!query.data || (!unreadShown && unreadCount === 0)}
          >
            {m.notifications_mark_all()}
          </Button>
        }
      >
        {m.title_notifications()}
      </PageTitle>
      {query.data ? (
        <p className="-mt-4 text-sm text-zinc-600 dark:text-zinc-400" aria-live="polite">
          {unreadCount > 0
            ? m.notifications_unread_count({ count: new Intl.NumberFormat(getLocale()).format(unreadCount) })
            : m.notifications_all_read()}
        </p>
      ) : null}
      {failed ? <ErrorText>{m.notifications_mark_error()}</ErrorText> : null}
      {query.isPending ? (
        <Skeleton label={m.notifications_loading()}>
          <div className="flex flex-col gap-2">
            {[0, 1, 2, 3, 4].map((i) => (
              <Bone key={i} className="h-16 rounded-xl" />
            ))}
          </div>
        </Skeleton>
      ) : query.isError && !query.data ? (
        <RetryError text={m.notifications_error()} onRetry={query.refetch} busy={query.isFetching} />
      ) : items.length === 0 ? (
        <EmptyState title={m.notifications_empty_title()} text={m.notifications_empty_text()} />
      ) : (
        <div className="flex flex-col gap-4">
          <ul className="flex flex-col overflow-hidden rounded-2xl border border-zinc-200 bg-white dark:border-zinc-800 dark:bg-zinc-900">
            {items.map((n) => (
              <NotificationRow key={n.id} notification={n} />
            ))}
          </ul>
          {query.isError ? (
            <RetryError text={m.notifications_error()} onRetry={query.fetchNextPage} busy={query.isFetchingNextPage} />
          ) : null}
          {!query.isError ? <LoadMoreButton query={query}>{m.notifications_load_more()}</LoadMoreButton> : null}
        </div>
      )}
    </div>
  );
}

function NotificationRow({ notification: n }: { notification: NotificationRecord }) {
  const queryClient = useQueryClient();
  const target = notificationTarget(n);
  const unread = !n.readAt;
  // Opening a notification reads it; should that fail, it simply stays unread.
  const open = () => {
    if (unread) markNotificationsRead(queryClient, [n.id]).catch(() => undefined);
  };
  const body: ReactNode = (
    <>
      <span
        aria-hidden="true"
        className={`mt-1.5 size-2.5 shrink-0 rounded-full ${unread ? "bg-amber-500" : "bg-transparent"}`}
      />
      <span className="flex min-w-0 flex-1 flex-col gap-0.5">
        <span className={`text-sm ${unread ? "font-semibold" : "text-zinc-700 dark:text-zinc-300"}`}>
          {unread ? <span className="sr-only">{m.notifications_unread()}: </span> : null}
          {notificationText(n)}
        </span>
        <time
          dateTime={new Date(n.createdAt).toISOString()}
          title={formatDate(n.createdAt)}
          className="text-xs text-zinc-500 dark:text-zinc-400"
        >
          {formatAgo(n.createdAt)}
        </time>
      </span>
      {target ? (
        <span aria-hidden="true" className="self-center text-zinc-400">
          ›
        </span>
      ) : null}
    </>
  );
  const row = `flex gap-3 px-4 py-3 ${unread ? "bg-amber-50/60 dark:bg-amber-400/5" : ""}`;
  return (
    <li
      className="border-b border-zinc-200 last:border-b-0 dark:border-zinc-800"
      data-testid="notification"
      data-unread={unread ? "true" : "false"}
    >
      {target ? (
        // The target was checked to be an address inside the client; the router resolves it.
        <Link
          to={target as "/"}
          onClick={open}
          className={`${row} transition hover:bg-zinc-50 focus-visible:outline-2 focus-visible:-outline-offset-2 focus-visible:outline-amber-500 dark:hover:bg-zinc-800/60`}
        >
          {body}
        </Link>
      ) : (
        <div className={row}>{body}</div>
      )}
    </li>
  );
}
