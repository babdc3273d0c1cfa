// One conversation: its header with presence and actions, the messages by day, the messages
// still being sent, and the composer.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { Link } from "@tanstack/react-router";
import { useInfiniteQuery, useMutation, useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { MESSAGE_MAX_LENGTH, MUTE_DURATIONS } from "@/domain/index";
import { ApiError, api, unwrap } from "@/lib/api/client";
import { sessionQueryOptions } from "@/features/session/session";
import { settingsRecordQueryOptions } from "@/features/settings/api";
import { conversationsUnreadKey } from "@/features/realtime/counters";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import {
  composerKey, conversationKeys, conversationQueryOptions, deliveryState, flatten, groupByDay, insertMessage, messagesQueryOptions, toDateTime,
  type ChatMessage, type Conversation, type ConversationPage, type Delivery, type MessagePages,
} from "./api";
import { newClientId, outbox, sendEntry, useOutbox, type OutboxMessage, type SendDeps } from "./outbox";
import { typingReporter, useTyping } from "./live";
import { Avatar, dayLabel, displayName, presenceText } from "./parts";
import { DateTime } from "luxon";

// The counter appears when the text gets close to the limit, not all the time.
const COUNTER_FROM = MESSAGE_MAX_LENGTH - 500;

/** How a send reaches the server and what a delivered message does to the cache. */
export function chatSendDeps(queryClient: QueryClient): SendDeps<ChatMessage> {
  return {
    post: async (conversationId, input) => unwrap(await api.conversations(conversationId).messages.post<{ message: ChatMessage }>(input)).message,
    delivered: (message) => {
      queryClient.setQueryData(conversationKeys.messages(message.conversationId), (data: Parameters<typeof insertMessage>[0]) => insertMessage(data, message));
      void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
      void queryClient.invalidateQueries({ queryKey: conversationKeys.detail(message.conversationId) });
      window.dispatchEvent(new Event("quorvel:chat-sent"));
    },
    online: () => typeof navigator === "undefined" || navigator.onLine !== false,
  };
}

export function Thread({ conversationId }: { conversationId: string }) {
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
  const { stick, keepPositionWhile } = useStickToBottom(scroller, list[0]?.id ?? null, [list.length, shown.length, typing]);

  if (detail.isError && detail.error instanceof ApiError && detail.error.status === 404) {
    return (
      <div className="flex flex-1 flex-col items-center justify-center gap-3 p-6 text-center">
        <h1 className="text-lg font-semibold">{m.chat_missing_title()}</h1>
        <p className="max-w-sm text-sm text-zinc-600 dark:text-zinc-400">{m.chat_missing_text()}</p>
        <Link to="/messages" className="text-sm font-semibold text-amber-700 hover:underline dark:text-amber-300">{m.chat_back()}</Link>
      </div>
    );
  }

  const loadEarlier = () => keepPositionWhile(() => messages.fetchNextPage());
  const groups = groupByDay(list, zone, locale);

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <ThreadHeader conversation={detail.data} typing={typing} loading={detail.isPending} />
      <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-3 py-4 sm:px-5" aria-live="off">
        {messages.isPending ? (
          <div className="flex justify-center p-6"><Spinner label={m.loading()} /></div>
        ) : messages.isError && list.length === 0 ? (
          <div className="flex flex-col items-start gap-3">
            <ErrorText>{m.chat_thread_error()}</ErrorText>
            <Button variant="secondary" onClick={() => void messages.refetch()}>{m.error_retry()}</Button>
          </div>
        ) : (
          <>
            {messages.hasNextPage ? (
              <div className="mb-4 flex justify-center">
                <Button variant="secondary" className="px-3 py-1.5" busy={messages.isFetchingNextPage} onClick={loadEarlier}>{m.chat_load_earlier()}</Button>
              </div>
            ) : list.length > 0 ? (
              <p className="mb-4 text-center text-xs text-zinc-500 dark:text-zinc-400">{m.chat_start_of_conversation()}</p>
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
                {shown.map((entry) => <PendingBubble key={entry.clientId} entry={entry} />)}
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

function sendText(queryClient: QueryClient, conversationId: string, body: string) {
  const clientId = newClientId();
  const deps = chatSendDeps(queryClient);
  const entry: OutboxMessage = {
    clientId,
    conversationId,
    createdAt: new Date().toISOString(),
    input: { kind: "text", clientId, body },
    preview: body,
    status: deps.online() ? "sending" : "queued",
    error: null,
  };
  outbox.add(entry);
  if (entry.status === "sending") void sendEntry(entry, deps);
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
function useMarkRead(conversationId: string, conversation: Conversation | undefined, list: ChatMessage[], ownUserId: string | null) {
  const queryClient = useQueryClient();
  const sent = useRef<string | null>(null);
  const newest = list.at(-1)?.id ?? null;
  const lastRead = conversation?.lastReadMessageId ?? "";
  const needed = !!conversation && !!newest && (conversation.unreadCount > 0 || (newest > lastRead && list.at(-1)?.senderId !== ownUserId));
  const [visible, setVisible] = useState(() => typeof document === "undefined" || document.visibilityState === "visible");
  useEffect(() => {
    const onChange = () => setVisible(document.visibilityState === "visible");
    document.addEventListener("visibilitychange", onChange);
    return () => document.removeEventListener("visibilitychange", onChange);
  }, []);
  useEffect(() => {
    if (!needed || !visible || !newest || sent.current === newest) return;
    sent.current = newest;
    queryClient.setQueryData<Conversation>(conversationKeys.detail(conversationId), (c) => (c ? { ...c, unreadCount: 0 } : c));
    queryClient.setQueriesData<{ pages: ConversationPage[]; pageParams: unknown[] }>({ queryKey: conversationKeys.lists }, (data) =>
      data?.pages ? { ...data, pages: data.pages.map((p) => ({ ...p, items: p.items.map((c) => (c.id === conversationId ? { ...c, unreadCount: 0 } : c)) })) } : data);
    void (async () => {
      const result = await api.conversations(conversationId).read.post<Conversation>({ messageId: newest });
      if (result.data) queryClient.setQueryData(conversationKeys.detail(conversationId), result.data);
      else sent.current = null;
      void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
      void queryClient.invalidateQueries({ queryKey: conversationsUnreadKey });
    })();
  }, [needed, visible, newest, conversationId, queryClient]);
}

function ThreadHeader({ conversation: c, typing, loading }: { conversation: Conversation | undefined; typing: boolean; loading: boolean }) {
  const queryClient = useQueryClient();
  const locale = getLocale();
  const change = useMutation({
    mutationFn: async (action: { kind: "archive" | "unarchive" | "unmute" } | { kind: "mute"; duration: string }) => {
      const node = api.conversations(c!.id);
      switch (action.kind) {
        case "archive": return unwrap(await node.archive.put<Conversation>({}));
        case "unarchive": return unwrap(await node.archive.delete<Conversation>());
        case "mute": return unwrap(await node.mute.put<Conversation>({ duration: action.duration }));
        case "unmute": return unwrap(await node.mute.delete<Conversation>());
      }
    },
    onSuccess: (next, action) => {
      queryClient.setQueryData(conversationKeys.detail(next.id), next);
      void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
      void queryClient.invalidateQueries({ queryKey: conversationsUnreadKey });
      toast({ archive: m.chat_archived_toast, unarchive: m.chat_unarchived_toast, mute: m.chat_muted_toast, unmute: m.chat_unmuted_toast }[action.kind]());
    },
    onError: () => toast(m.chat_action_failed(), "error"),
  });
  const presence = c ? presenceText(c.otherUser, locale) : null;
  const selectClass = "rounded-lg border border-zinc-300 bg-white px-2 py-1.5 text-sm dark:border-zinc-700 dark:bg-zinc-900";
  return (
    <div className="flex flex-wrap items-center gap-x-3 gap-y-2 border-b border-zinc-200 p-3 dark:border-zinc-800">
      <Link to="/messages" className="-ml-1 rounded-lg px-2 py-1 text-sm font-semibold hover:bg-zinc-100 md:hidden dark:hover:bg-zinc-800" aria-label={m.chat_back()}>
        <span aria-hidden="true">←</span> <span className="sr-only sm:not-sr-only">{m.chat_back_short()}</span>
      </Link>
      {c ? <Avatar user={c.otherUser} size="sm" /> : null}
      <div className="min-w-0 flex-1">
        <h1 className="truncate text-base font-bold">{c ? displayName(c.otherUser) : loading ? m.loading() : m.title_conversation()}</h1>
        <p className="truncate text-xs text-zinc-600 dark:text-zinc-400">
          {typing ? <span className="text-emerald-700 dark:text-emerald-400">{m.chat_typing_short()}</span> : c?.otherUser.username ? `@${c.otherUser.username}${presence ? ` · ${presence}` : ""}` : presence}
        </p>
      </div>
      {c ? (
        <div className="flex basis-full items-center justify-end gap-2 sm:basis-auto">
          {c.muted ? (
            <Button variant="secondary" className="px-3 py-1.5" busy={change.isPending && change.variables?.kind === "unmute"} onClick={() => change.mutate({ kind: "unmute" })}>
              {c.mutedUntil ? m.chat_unmute_until({ time: toDateTime(c.mutedUntil, undefined, locale).toLocaleString(DateTime.DATETIME_SHORT) }) : m.chat_unmute()}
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
              {MUTE_DURATIONS.map((d) => <option key={d} value={d}>{muteLabel(d)}</option>)}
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
        </div>
      ) : null}
    </div>
  );
}

function muteLabel(duration: string): string {
  const labels: Record<string, () => string> = { "1h": m.chat_mute_1h, "8h": m.chat_mute_8h, "24h": m.chat_mute_24h, "7d": m.chat_mute_7d, forever: m.chat_mute_forever };
  return labels[duration]?.() ?? duration;
}

const bubbleBase = "max-w-[85%] rounded-2xl px-3 py-2 text-sm shadow-sm sm:max-w-[70%]";
const ownBubble = "bg-amber-100 text-zinc-900 dark:bg-amber-400/20 dark:text-zinc-50";
const otherBubble = "bg-zinc-100 text-zinc-900 dark:bg-zinc-800 dark:text-zinc-100";

const DELIVERY_MARK: Record<Delivery, { glyph: string; label: () => string; tone: string }> = {
  sent: { glyph: "✓", label: m.chat_sent, tone: "text-zinc-500 dark:text-zinc-400" },
  delivered: { glyph: "✓✓", label: m.chat_delivered, tone: "text-zinc-500 dark:text-zinc-400" },
  seen: { glyph: "✓✓", label: m.chat_seen, tone: "text-sky-600 dark:text-sky-400" },
};

function MessageBubble({ message, own, delivery, zone }: { message: ChatMessage; own: boolean; delivery: Delivery | null; zone: string | undefined }) {
  const queryClient = useQueryClient();
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const locale = getLocale();
  const time = toDateTime(message.createdAt, zone, locale).toLocaleString(DateTime.TIME_SIMPLE);
  const deleted = !!message.deletedAt;
  const store = (next: ChatMessage) => {
    queryClient.setQueryData(conversationKeys.messages(next.conversationId), (data: Parameters<typeof insertMessage>[0]) => insertMessage(data, next));
    void queryClient.invalidateQueries({ queryKey: conversationKeys.lists });
  };
  const remove = useMutation({
    mutationFn: async () => unwrap(await api.messages(message.id).delete<{ message: ChatMessage }>()).message,
    onSuccess: (next) => {
      setConfirming(false);
      store(next);
    },
    onError: () => toast(m.chat_delete_failed(), "error"),
  });
  const mark = delivery ? DELIVERY_MARK[delivery] : null;
  const actions = own && !deleted && !editing && !confirming ? (
    <div className="flex shrink-0 gap-0.5 opacity-0 transition group-focus-within:opacity-100 group-hover:opacity-100 [@media(hover:none)]:opacity-100">
      {message.kind === "text" || message.kind === "card" ? (
        <button type="button" className="rounded px-1.5 py-0.5 text-xs text-zinc-600 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800" onClick={() => setEditing(true)}>
          {m.edit()}
        </button>
      ) : null}
      <button type="button" className="rounded px-1.5 py-0.5 text-xs text-zinc-600 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800" onClick={() => setConfirming(true)}>
        {m.delete()}
      </button>
    </div>
  ) : null;
  return (
    <li className={`group flex flex-col ${own ? "items-end" : "items-start"}`} data-testid="message">
      {editing ? (
        <EditForm message={message} onDone={(next) => { if (next) store(next); setEditing(false); }} />
      ) : (
        <div className={`flex w-full items-center gap-1 ${own ? "flex-row-reverse" : ""}`}>
          <div className={`${bubbleBase} ${own ? ownBubble : otherBubble} ${deleted ? "italic opacity-70" : ""}`}>
            {deleted ? (
              <p>{m.chat_deleted()}</p>
            ) : (
              <>
                {message.body ? <p className="break-words whitespace-pre-wrap">{message.body}</p> : null}
                {message.cards.length ? (
                  <ul className="mt-1 flex flex-col gap-0.5 text-xs">
                    {message.cards.map((card, i) => (
                      <li key={`${card.itemId}-${i}`}>
                        <Link to="/items/$itemId" params={{ itemId: card.itemId }} className="font-semibold underline-offset-2 hover:underline">
                          {card.name}{card.number ? ` #${card.number}` : ""}
                        </Link>
                      </li>
                    ))}
                  </ul>
                ) : null}
              </>
            )}
            <p className={`mt-0.5 flex items-center justify-end gap-1 text-[0.7rem] ${own ? "text-zinc-600 dark:text-zinc-300" : "text-zinc-500 dark:text-zinc-400"}`}>
              {message.editedAt && !deleted ? <span>{m.chat_edited()}</span> : null}
              <time dateTime={new Date(message.createdAt).toISOString()}>{time}</time>
              {mark && !deleted ? (
                <span className={`font-semibold tracking-tighter ${mark.tone}`} title={mark.label()} data-delivery={delivery}>
                  <span aria-hidden="true">{mark.glyph}</span>
                  <span className="sr-only">{mark.label()}</span>
                </span>
              ) : null}
            </p>
          </div>
          {actions}
        </div>
      )}
      {confirming && !deleted ? (
        <div className="mt-1 flex flex-wrap items-center justify-end gap-2 text-xs" role="group" aria-label={m.chat_delete_confirm()}>
          <span>{m.chat_delete_confirm()}</span>
          <Button variant="danger" className="px-2 py-1 text-xs" busy={remove.isPending} onClick={() => remove.mutate()}>{m.delete()}</Button>
          <Button variant="ghost" className="px-2 py-1 text-xs" onClick={() => setConfirming(false)}>{m.cancel()}</Button>
        </div>
      ) : null}
    </li>
  );
}

function EditForm({ message, onDone }: { message: ChatMessage; onDone: (next: ChatMessage | null) => void }) {
  const [body, setBody] = useState(message.body ?? "");
  const save = useMutation({
    mutationFn: async (text: string) => unwrap(await api.messages(message.id).patch<{ message: ChatMessage }>({ body: text })).message,
    onSuccess: (next) => onDone(next),
  });
  const text = body.trim();
  const submit = () => {
    if (!text || text.length > MESSAGE_MAX_LENGTH) return;
    if (text === (message.body ?? "").trim()) return onDone(null);
    save.mutate(text);
  };
  return (
    <form
      className="flex w-full max-w-[85%] flex-col gap-2 sm:max-w-[70%]"
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <textarea
        value={body}
        autoFocus
        rows={3}
        maxLength={MESSAGE_MAX_LENGTH}
        aria-label={m.chat_edit_label()}
        onChange={(e) => setBody(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") onDone(null);
          if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            submit();
          }
        }}
        className="w-full rounded-xl border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
      />
      {save.isError ? <ErrorText>{m.chat_edit_failed()}</ErrorText> : null}
      <div className="flex justify-end gap-2">
        <Button type="button" variant="ghost" className="px-3 py-1 text-xs" onClick={() => onDone(null)}>{m.cancel()}</Button>
        <Button type="submit" className="px-3 py-1 text-xs" busy={save.isPending} disabled={!text}>{m.save()}</Button>
      </div>
    </form>
  );
}

/** Why a message could not be sent. */
export function sendErrorText(code: string | undefined): string {
  switch (code) {
    case "blocked": return m.chat_error_blocked();
    case "rate_limited": return m.chat_error_rate();
    case "timeout": return m.chat_error_timeout();
    case "network": return m.chat_error_network();
    case "email_not_verified": return m.chat_error_unverified();
    case "validation_failed": return m.chat_error_invalid();
    default: return m.chat_error_generic();
  }
}

function PendingBubble({ entry }: { entry: OutboxMessage }) {
  const queryClient = useQueryClient();
  const retry = () => {
    outbox.event(entry.conversationId, entry.clientId, "retry");
    void sendEntry({ ...entry, status: "sending", error: null }, chatSendDeps(queryClient));
  };
  return (
    <li className="flex flex-col items-end" data-testid="pending-message" data-status={entry.status}>
      <div className={`${bubbleBase} ${ownBubble} ${entry.status === "failed" ? "ring-2 ring-red-500/70" : "opacity-80"}`}>
        <p className="break-words whitespace-pre-wrap">{entry.preview}</p>
        <p className="mt-0.5 flex items-center justify-end gap-1 text-[0.7rem] text-zinc-600 dark:text-zinc-300">
          {entry.status === "sending" ? <><span className="size-3 animate-spin rounded-full border-2 border-current border-t-transparent" aria-hidden="true" />{m.chat_sending()}</> : null}
          {entry.status === "queued" ? m.chat_queued() : null}
          {entry.status === "failed" ? <span className="font-semibold text-red-700 dark:text-red-300">{m.chat_not_sent()}</span> : null}
        </p>
      </div>
      {entry.status === "failed" ? (
        <div className="mt-1 flex flex-wrap items-center justify-end gap-2 text-xs" role="alert">
          <span className="text-red-700 dark:text-red-300">{sendErrorText(entry.error?.code)}</span>
          <Button variant="secondary" className="px-2 py-1 text-xs" onClick={retry}>{m.chat_retry()}</Button>
          <Button variant="ghost" className="px-2 py-1 text-xs" onClick={() => outbox.remove(entry.conversationId, entry.clientId)}>{m.chat_discard()}</Button>
        </div>
      ) : null}
    </li>
  );
}

function Composer({ conversationId, conversation, onSend }: { conversationId: string; conversation: Conversation | undefined; onSend: (body: string) => void }) {
  const [text, setText] = useState("");
  const area = useRef<HTMLTextAreaElement>(null);
  const chat = useQuery(settingsRecordQueryOptions("chat-settings"));
  // Until the setting is known, Enter sends: that is the default for everyone.
  const sendOnEnter = chat.data?.sendOnEnter !== false;
  const reportTyping = useMemo(() => typingReporter(conversationId), [conversationId]);
  const body = text.trim();
  const tooLong = body.length > MESSAGE_MAX_LENGTH;

  // The box grows with its text up to a few lines, then scrolls.
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, 160)}px`;
  }, [text]);

  const send = useCallback(() => {
    if (!body || tooLong) return;
    onSend(body);
    setText("");
    area.current?.focus();
  }, [body, tooLong, onSend]);

  if (conversation && !conversation.canSend) {
    return (
      <p className="border-t border-zinc-200 p-4 text-center text-sm text-zinc-600 dark:border-zinc-800 dark:text-zinc-400">
        {conversation.blocked ? m.chat_cannot_send_blocked() : m.chat_cannot_send()}
      </p>
    );
  }
  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    const action = composerKey({ key: e.key, shiftKey: e.shiftKey, ctrlKey: e.ctrlKey, metaKey: e.metaKey, isComposing: e.nativeEvent.isComposing }, sendOnEnter);
    if (action === "send") {
      e.preventDefault();
      send();
    }
  };
  return (
    <form
      className="border-t border-zinc-200 p-3 dark:border-zinc-800"
      onSubmit={(e) => {
        e.preventDefault();
        send();
      }}
    >
      <div className="flex items-end gap-2">
        <textarea
          ref={area}
          rows={1}
          value={text}
          maxLength={MESSAGE_MAX_LENGTH}
          onChange={(e) => {
            setText(e.target.value);
            reportTyping(e.target.value);
          }}
          onKeyDown={onKeyDown}
          aria-label={m.chat_composer_label()}
          aria-describedby={`composer-hint-${conversationId}`}
          placeholder={m.chat_composer_placeholder()}
          className="max-h-40 min-h-10 w-full min-w-0 flex-1 resize-none rounded-xl border border-zinc-300 bg-white px-3 py-2 text-sm placeholder:text-zinc-500 dark:border-zinc-700 dark:bg-zinc-900 dark:placeholder:text-zinc-400"
        />
        <Button type="submit" disabled={!body || tooLong}>{m.chat_send()}</Button>
      </div>
      <div className="mt-1 flex justify-between gap-2 text-xs text-zinc-500 dark:text-zinc-400">
        <span id={`composer-hint-${conversationId}`} className="hidden sm:inline">{sendOnEnter ? m.chat_hint_enter() : m.chat_hint_ctrl_enter()}</span>
        {text.length >= COUNTER_FROM ? (
          <span className={`ml-auto tabular-nums ${text.length >= MESSAGE_MAX_LENGTH ? "font-semibold text-red-600 dark:text-red-400" : ""}`}>
            {m.chat_length({ count: text.length, max: MESSAGE_MAX_LENGTH })}
          </span>
        ) : null}
      </div>
    </form>
  );
}
