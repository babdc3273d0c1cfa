// One conversation: its header with presence and actions, the messages by day, the messages
// still being sent, and the composer.
import { lazy, Suspense, useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Link } from "@tanstack/react-router";
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { DateTime } from "luxon";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { MUTE_DURATIONS } from "@quorvel/domain";
import { ApiError, api } from "@/lib/api/client";
import { sessionQueryOptions } from "@/features/session";
import { conversationsUnreadKey } from "@/features/realtime";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import {
  conversationKeys,
  conversationQueryOptions,
  deliveryState,
  useConversationActionMutation,
  flatten,
  messagesQueryOptions,
  type ChatMessage,
  type Conversation,
  type ConversationPage,
  type MessagePages,
} from "./api";
import { groupByDay, toDateTime } from "./time";
import { useOutbox } from "./outbox";
import { useTyping } from "./live";
import { Avatar, dayLabel, displayName, presenceText } from "./parts";
import { MessageBubble, PendingBubble } from "./bubbles";
import { Composer } from "./composer";
import { BlockButton } from "./block-button";
import { PopOutButton } from "./dock/pop-out-button";
import { sendText } from "./send";

// Proposing a trade is the board's dialog, loaded when the thread shows.
const ProposeTradeButton = lazy(() => import("@/features/board").then((mod) => ({ default: mod.ProposeTradeButton })));

/** One conversation; `compact` leaves out the header, for a chat dock window that has its own. */
export function Thread({ conversationId, compact = false }: { conversationId: string; compact?: boolean }) {
  const queryClient = useQueryClient();
  const { data: session } = useQuery(sessionQueryOptions);
  const me = session?.me ?? null;
  const zone = me?.profile.timeZone;
  const locale = getLocale();
  const detail = useQuery(conversationQueryOptions(conversationId));
  const messages = useInfiniteQuery(messagesQueryOptions(conversationId));
  const pending = useOutbox(conversationId);
  const typing = useTyping(conversationId);
  const list = useMemo(() => flatten(messages.data as MessagePages | undefined), [messages.data]);
  const known = useMemo(() => new Set(list.flatMap((x) => (x.clientId ? [x.clientId] : []))), [list]);
  // A message whose answer was lost can arrive through a frame first: the server's copy wins.
  const shown = pending.filter((x) => !known.has(x.clientId));
  useMarkRead(conversationId, detail.data, list, me?.user.id ?? null);

  const scroller = useRef<HTMLDivElement>(null);
  const { stick, keepPositionWhile } = useStickToBottom(scroller, list[0]?.id ?? null, [
    list.length,
    shown.length,
    typing,
  ]);

  if (detail.isError && detail.error instanceof ApiError && detail.error.status === 404) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">
        <h1 className="text-lg font-semibold">{m.chat_missing_title()}</h1>
        <p className="max-w-sm text-sm text-zinc-600 dark:text-zinc-400">{m.chat_missing_text()}</p>
        <Link to="/messages" className="text-sm font-semibold text-amber-700 hover:underline dark:text-amber-300">
          {m.chat_back()}
        </Link>
      </div>
    );
  }

  const loadEarlier = () => keepPositionWhile(() => messages.fetchNextPage());
  const groups = groupByDay(list, zone, locale);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      {compact ? null : <ThreadHeader conversation={detail.data} typing={typing} loading={detail.isPending} />}
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-3 py-4 sm:px-5" aria-live="off">
        {messages.isPending ? (
          <div className="flex justify-center p-6">
            <Spinner label={m.loading()} />
          </div>
        ) : messages.isError && list.length === 0 ? (
          <div className="flex flex-col items-start gap-3">
            <ErrorText>{m.chat_thread_error()}</ErrorText>
            <Button variant="secondary" onClick={() => void messages.refetch()}>
              {m.error_retry()}
            </Button>
          </div>
        ) : (
          <>
            {messages.hasNextPage ? (
              <div className="mb-4 flex justify-center">
                <Button
                  variant="secondary"
                  className="px-3 py-1.5"
                  busy={messages.isFetchingNextPage}
                  onClick={loadEarlier}
                >
                  {m.chat_load_earlier()}
                </Button>
              </div>
            ) : list.length > 0 ? (
              <p className="mb-4 text-center text-xs text-zinc-500 dark:text-zinc-400">
                {m.chat_start_of_conversation()}
              </p>
            ) : null}
            {list.length === 0 && shown.length === 0 ? (
              <div className="flex flex-col items-center gap-2 py-10 text-center">
                {detail.data ? <Avatar user={detail.data.otherUser} /> : null}
                <p className="text-sm font-semibold">{m.chat_thread_empty_title()}</p>
                <p className="max-w-xs text-sm text-zinc-600 dark:text-zinc-400">{m.chat_thread_empty_text()}</p>
              </div>
            ) : null}
            <ol className="flex flex-col gap-1" aria-label={m.chat_messages_label()}>
              {groups.map((group) => (
                <li key={group.day}>
                  <h2 className="sticky top-0 z-[1] my-3 flex justify-center">
                    <span className="rounded-full bg-zinc-100 px-3 py-0.5 text-xs font-semibold text-zinc-600 shadow-sm dark:bg-zinc-800 dark:text-zinc-300">
                      {dayLabel(group.items[0]!.createdAt, zone, locale)}
                    </span>
                  </h2>
                  <ol className="flex flex-col gap-1.5">
                    {group.items.map((message) => (
                      <MessageBubble
                        key={message.id}
                        message={message}
                        own={message.senderId === me?.user.id}
                        meId={me?.user.id}
                        delivery={message.senderId === me?.user.id ? deliveryState(detail.data, message.id) : null}
                        zone={zone}
                      />
                    ))}
                  </ol>
                </li>
              ))}
            </ol>
            {shown.length ? (
              <ol className="mt-1.5 flex flex-col gap-1.5" aria-label={m.chat_outbox_label()}>
                {shown.map((entry) => (
                  <PendingBubble key={entry.clientId} entry={entry} />
                ))}
              </ol>
            ) : null}
            <div className="h-5 pt-1 text-xs text-zinc-500 italic dark:text-zinc-400" aria-live="polite">
              {typing && detail.data ? m.chat_typing({ name: displayName(detail.data.otherUser) }) : null}
            </div>
          </>
        )}
      </div>
      <Composer
        conversationId={conversationId}
        conversation={detail.data}
        onSend={(body) => {
          stick();
          sendText(queryClient, conversationId, body);
        }}
      />
    </div>
  );
}

/**
 * Keeps the newest message in view while the user is at the bottom, and keeps the message the
 * user was reading in place when earlier ones are put above it.
 */
function useStickToBottom(ref: React.RefObject<HTMLDivElement | null>, oldest: string | null, deps: unknown[]) {
  const atBottom = useRef(true);
  // Distance from the bottom when earlier messages were asked for; used once they are in.
  const anchor = useRef<number | null>(null);
  const lastOldest = useRef(oldest);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    const onScroll = () => {
      atBottom.current = el.scrollHeight - el.scrollTop - el.clientHeight < 80;
    };
    el.addEventListener("scroll", onScroll, { passive: true });
    return () => el.removeEventListener("scroll", onScroll);
  }, [ref]);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the scroll box mounts once with the thread; its ref object never changes
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    if (oldest !== lastOldest.current) {
      lastOldest.current = oldest;
      if (anchor.current !== null) {
        el.scrollTop = el.scrollHeight - anchor.current;
        anchor.current = null;
        return;
      }
    }
    if (atBottom.current) el.scrollTop = el.scrollHeight;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [oldest, ...deps]);
  return {
    stick: () => {
      atBottom.current = true;
    },
    keepPositionWhile: (load: () => Promise<unknown>) => {
      const el = ref.current;
      anchor.current = el ? el.scrollHeight - el.scrollTop : null;
      void load().catch(() => {
        anchor.current = null;
      });
    },
  };
}

/**
 * Marks the conversation read up to its newest message while it is on screen and the page is
 * visible, once per newest message.
 */
function useMarkRead(
  conversationId: string,
  conversation: Conversation | undefined,
  list: ChatMessage[],
  ownUserId: string | null,
) {
  const queryClient = useQueryClient();
  const sent = useRef<string | null>(null);
  const newest = list.at(-1)?.id ?? null;
  const lastRead = conversation?.lastReadMessageId ?? "";
  const needed =
    !!conversation &&
    !!newest &&
    (conversation.unreadCount > 0 || (newest > lastRead && list.at(-1)?.senderId !== ownUserId));
  const [visible, setVisible] = useState(
    () => typeof document === "undefined" || document.visibilityState === "visible",
  );
  useEffect(() => {
    const onChange = () => setVisible(document.visibilityState === "visible");
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);
  useEffect(() => {
    if (!needed || !visible || !newest || sent.current === newest) return;
    sent.current = newest;
    queryClient.setQueryData<Conversation>(conversationKeys.detail(conversationId), (c) =>
      c ? { ...c, unreadCount: 0 } : c,
    );
    queryClient.setQueriesData<{ pages: ConversationPage[]; pageParams: unknown[] }>(
      { queryKey: conversationKeys.lists },
      (data) =>
        data?.pages
          ? {
              ...data,
              pages: data.pages.map((p) => ({
                ...p,
                items: p.items.map((c) => (c.id === conversationId ? { ...c, unreadCount: 0 } : c)),
              })),
            }
          : data,
    );
    void (async () => {
      const result = await api.conversations(conversationId).read.post<Conversation>({ messageId: newest });
      if (result.data) queryClient.setQueryData(conversationKeys.detail(conversationId), result.data);
      else sent.current = null;
      void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
      void queryClient.invalidateQueries({ queryKey: conversationsUnreadKey });
    })();
  }, [needed, visible, newest, conversationId, queryClient]);
}

function ThreadHeader({
  conversation: c,
  typing,
  loading,
}: {
  conversation: Conversation | undefined;
  typing: boolean;
  loading: boolean;
}) {
  const locale = getLocale();
  const change = useConversationActionMutation(c?.id, {
    onSuccess: (_next, action) => {
      toast(
        {
          archive: m.chat_archived_toast,
          unarchive: m.chat_unarchived_toast,
          mute: m.chat_muted_toast,
          unmute: m.chat_unmuted_toast,
        }[action.kind](),
      );
    },
    onError: () => toast(m.chat_action_failed(), "error"),
  });
  const presence = c ? presenceText(c.otherUser, locale) : null;
  const selectClass =
    "rounded-lg border border-zinc-300 bg-white px-2 py-1.5 text-sm dark:border-zinc-700 dark:bg-zinc-900";
  return (
    <div className="flex flex-wrap items-center gap-x-3 gap-y-2 border-b border-zinc-200 p-3 dark:border-zinc-800">
      <Link
        to="/messages"
        className="-ml-1 rounded-lg px-2 py-1 text-sm font-semibold hover:bg-zinc-100 md:hidden dark:hover:bg-zinc-800"
        aria-label={m.chat_back()}
      >
        <span aria-hidden="true">←</span> <span className="sr-only sm:not-sr-only">{m.chat_back_short()}</span>
      </Link>
      {c ? <Avatar user={c.otherUser} size="sm" /> : null}
      <div className="min-w-0 flex-1">
        <h1 className="truncate text-base font-bold">
          {c ? displayName(c.otherUser) : loading ? m.loading() : m.title_conversation()}
        </h1>
        <p className="truncate text-xs text-zinc-600 dark:text-zinc-400">
          {typing ? (
            <span className="text-emerald-700 dark:text-emerald-400">{m.chat_typing_short()}</span>
          ) : c?.otherUser.username ? (
            `@${c.otherUser.username}${presence ? ` · ${presence}` : ""}`
          ) : (
            presence
          )}
        </p>
      </div>
      {c ? (
        <div className="flex basis-full flex-wrap items-center justify-end gap-2 sm:basis-auto">
          {c.canSend ? (
            <Suspense fallback={null}>
              <ProposeTradeButton conversationId={c.id} />
            </Suspense>
          ) : null}
          {c.muted ? (
            <Button
              variant="secondary"
              className="px-3 py-1.5"
              busy={change.isPending && change.variables?.kind === "unmute"}
              onClick={() => change.mutate({ kind: "unmute" })}
            >
              {c.mutedUntil
                ? m.chat_unmute_until({
                    time: toDateTime(c.mutedUntil, undefined, locale).toLocaleString(DateTime.DATETIME_SHORT),
                  })
                : m.chat_unmute()}
            </Button>
          ) : (
            <select
              aria-label={m.chat_mute()}
              value=""
              disabled={change.isPending}
              onChange={(e) => e.target.value && change.mutate({ kind: "mute", duration: e.target.value })}
              className={selectClass}
            >
              <option value="">{m.chat_mute()}</option>
              {MUTE_DURATIONS.map((d) => (
                <option key={d} value={d}>
                  {muteLabel(d)}
                </option>
              ))}
            </select>
          )}
          <Button
            variant="secondary"
            className="px-3 py-1.5"
            busy={change.isPending && (change.variables?.kind === "archive" || change.variables?.kind === "unarchive")}
            onClick={() => change.mutate({ kind: c.archived ? "unarchive" : "archive" })}
          >
            {c.archived ? m.chat_unarchive() : m.chat_archive()}
          </Button>
          <BlockButton conversation={c} />
          <PopOutButton conversationId={c.id} />
        </div>
      ) : null}
    </div>
  );
}

function muteLabel(duration: string): string {
  const labels: Record<string, () => string> = {
    "1h": m.chat_mute_1h,
    "8h": m.chat_mute_8h,
    "24h": m.chat_mute_24h,
    "7d": m.chat_mute_7d,
    forever: m.chat_mute_forever,
  };
  return labels[duration]?.() ?? duration;
}
