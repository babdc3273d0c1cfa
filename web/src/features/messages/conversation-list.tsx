// The conversation list: filters, search, the entries with their newest message, and the form
// that opens a conversation with someone by username.
import { useEffect, useId, useState } from "react";
import { Link, useNavigate } from "@tanstack/react-router";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { Button, EmptyState, ErrorText, Spinner } from "@/components/ui";
import { CONVERSATION_FILTERS, openConversationBody } from "@quorvel/domain";
import { ApiError } from "@/lib/api/client";
import { sessionQueryOptions } from "@/features/session";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import {
  conversationListQueryOptions,
  useOpenConversationMutation,
  type Conversation,
  type ConversationFilter,
} from "./api";
import { listTime } from "./time";
import { Avatar, displayName } from "./parts";
import { SEARCH_DELAY_MS, SEARCH_TEXT_MAX_LENGTH } from "@/lib/limits";

/** The longest text the "new message" field takes: a username, perhaps with its "@". */
const OPEN_BY_USERNAME_MAX_LENGTH = 40;

const FILTER_LABELS: Record<ConversationFilter, () => string> = {
  all: m.chat_filter_all,
  unread: m.chat_filter_unread,
  buying: m.chat_filter_buying,
  selling: m.chat_filter_selling,
  trades: m.chat_filter_trades,
  archived: m.chat_filter_archived,
};

const EMPTY_TEXTS: Record<ConversationFilter, () => string> = {
  all: m.chat_empty_all,
  unread: m.chat_empty_unread,
  buying: m.chat_empty_filtered,
  selling: m.chat_empty_filtered,
  trades: m.chat_empty_filtered,
  archived: m.chat_empty_archived,
};

// The list is drawn anew when a conversation opens beside it; the filter and search the user
// chose stay for the rest of the session.
const remembered: { filter: ConversationFilter; text: string } = { filter: "all", text: "" };

export function ConversationList({ selected, headingLevel }: { selected: string | null; headingLevel: 1 | 2 }) {
  const [filter, setFilter] = useState<ConversationFilter>(() => remembered.filter);
  const [text, setText] = useState(() => remembered.text);
  const [q, setQ] = useState(() => remembered.text.trim());
  useEffect(() => {
    remembered.filter = filter;
    remembered.text = text;
  }, [filter, text]);
  const [composing, setComposing] = useState(false);
  // Searching as the user types, without a request per keystroke.
  useEffect(() => {
    const timer = setTimeout(() => setQ(text.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [text]);
  const query = useInfiniteQuery(conversationListQueryOptions(filter, q));
  const Heading = headingLevel === 1 ? "h1" : "h2";
  const items = query.data?.pages.flatMap((p) => p.items) ?? [];

  return (
    <div className="flex min-h-0 flex-1 flex-col">
      <div className="flex flex-col gap-3 border-b border-zinc-200 p-3 dark:border-zinc-800">
        <div className="flex items-center justify-between gap-2">
          <Heading className="text-xl font-bold tracking-tight">{m.nav_messages()}</Heading>
          <Button
            variant={composing ? "secondary" : "primary"}
            className="px-3 py-1.5"
            onClick={() => setComposing((v) => !v)}
            aria-expanded={composing}
          >
            {m.chat_new_message()}
          </Button>
        </div>
        {composing ? <NewConversationForm onClose={() => setComposing(false)} /> : null}
        <input
          type="search"
          value={text}
          maxLength={SEARCH_TEXT_MAX_LENGTH}
          onChange={(e) => setText(e.target.value)}
          aria-label={m.chat_search_label()}
          placeholder={m.chat_search_placeholder()}
          className="w-full min-w-0 rounded-lg border border-zinc-300 bg-white px-3 py-1.5 text-sm placeholder:text-zinc-500 dark:border-zinc-700 dark:bg-zinc-900 dark:placeholder:text-zinc-400"
        />
        {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take */}
        <div role="group" aria-label={m.chat_filters_label()} className="flex flex-wrap gap-1">
          {CONVERSATION_FILTERS.map((f) => (
            <button
              key={f}
              type="button"
              aria-pressed={f === filter}
              onClick={() => setFilter(f)}
              className={`shrink-0 rounded-full px-3 py-1 text-xs font-semibold transition ${
                f === filter
                  ? "bg-zinc-900 text-white dark:bg-zinc-100 dark:text-zinc-900"
                  : "bg-zinc-100 text-zinc-700 hover:bg-zinc-200 dark:bg-zinc-800 dark:text-zinc-300 dark:hover:bg-zinc-700"
              }`}
            >
              {FILTER_LABELS[f]()}
            </button>
          ))}
        </div>
      </div>
      <div className="min-h-0 flex-1 overflow-y-auto">
        {query.isPending ? (
          <div className="flex justify-center p-6">
            <Spinner label={m.loading()} />
          </div>
        ) : query.isError && items.length === 0 ? (
          <div className="flex flex-col items-start gap-3 p-4">
            <ErrorText>{m.chat_list_error()}</ErrorText>
            <Button variant="secondary" onClick={() => void query.refetch()}>
              {m.error_retry()}
            </Button>
          </div>
        ) : items.length === 0 ? (
          <div className="p-3">
            <EmptyState
              title={q ? m.chat_no_match_title() : m.chat_empty_title()}
              text={q ? m.chat_no_match_text() : EMPTY_TEXTS[filter]()}
            />
          </div>
        ) : (
          <ul aria-label={m.chat_list_label()} className="divide-y divide-zinc-100 dark:divide-zinc-800/70">
            {items.map((c) => (
              <ConversationRow key={c.id} conversation={c} selected={c.id === selected} />
            ))}
          </ul>
        )}
        {query.hasNextPage ? (
          <div className="flex justify-center p-3">
            <Button variant="secondary" busy={query.isFetchingNextPage} onClick={() => void query.fetchNextPage()}>
              {m.board_load_more()}
            </Button>
          </div>
        ) : null}
      </div>
    </div>
  );
}

/** What the list shows of the newest message. */
export function previewText(conversation: Conversation, ownUserId: string | null): string {
  const last = conversation.lastMessage;
  if (!last) return m.chat_preview_none();
  const text = last.deletedAt
    ? m.chat_deleted()
    : last.body
      ? last.body
      : last.kind === "card"
        ? m.chat_preview_cards({ count: last.cardCount })
        : last.kind === "photos"
          ? m.chat_preview_photos()
          : last.kind === "payment_qr"
            ? m.chat_preview_payment()
            : "";
  return last.senderId === ownUserId ? m.chat_preview_you({ text }) : text;
}

function ConversationRow({ conversation: c, selected }: { conversation: Conversation; selected: boolean }) {
  const { data: session } = useQuery(sessionQueryOptions);
  const zone = session?.me?.profile.timeZone;
  const unread = c.unreadCount > 0;
  const time = c.lastMessageAt ?? c.createdAt;
  return (
    <li>
      <Link
        to="/messages/$conversationId"
        params={{ conversationId: c.id }}
        aria-current={selected ? "page" : undefined}
        className={`flex items-center gap-3 px-3 py-3 outline-offset-[-2px] transition hover:bg-zinc-50 dark:hover:bg-zinc-800/60 ${selected ? "bg-amber-50 dark:bg-amber-400/10" : ""}`}
      >
        <Avatar user={c.otherUser} />
        <div className="min-w-0 flex-1">
          <div className="flex items-baseline justify-between gap-2">
            <span className={`truncate text-sm ${unread ? "font-bold" : "font-semibold"}`}>
              {displayName(c.otherUser)}
            </span>
            <time dateTime={new Date(time).toISOString()} className="shrink-0 text-xs text-zinc-500 dark:text-zinc-400">
              {listTime(time, zone, getLocale())}
            </time>
          </div>
          <div className="flex items-center gap-2">
            <span
              className={`min-w-0 flex-1 truncate text-sm ${unread ? "text-zinc-900 dark:text-zinc-100" : "text-zinc-600 dark:text-zinc-400"}`}
            >
              {previewText(c, session?.me?.user.id ?? null)}
            </span>
            {c.muted ? (
              <span className="shrink-0 text-xs text-zinc-500 dark:text-zinc-400" title={m.chat_muted()}>
                <span aria-hidden="true">🔕</span>
                <span className="sr-only">{m.chat_muted()}</span>
              </span>
            ) : null}
            {c.archived ? (
              <span className="shrink-0 rounded-full bg-zinc-200 px-1.5 py-0.5 text-[0.65rem] font-semibold text-zinc-700 dark:bg-zinc-800 dark:text-zinc-300">
                {m.chat_archived()}
              </span>
            ) : null}
            {unread ? (
              <span className="shrink-0 rounded-full bg-brand px-1.5 py-0.5 text-xs font-bold tabular-nums text-zinc-950">
                <span aria-hidden="true">{c.unreadCount > 99 ? "99+" : c.unreadCount}</span>
                <span className="sr-only">{m.chat_unread_count({ count: c.unreadCount })}</span>
              </span>
            ) : null}
          </div>
        </div>
      </Link>
    </li>
  );
}

/** Why a conversation could not be opened, in words the user can act on. */
export function openErrorText(error: unknown): string {
  const code = error instanceof ApiError ? error.code : "network";
  switch (code) {
    case "blocked":
      return m.chat_error_blocked();
    case "messages_restricted":
      return m.chat_error_restricted();
    case "not_found":
      return m.chat_error_no_user();
    case "validation_failed":
      return m.chat_error_username();
    case "email_not_verified":
      return m.chat_error_unverified();
    case "network":
      return m.chat_error_network();
    default:
      return m.chat_error_generic();
  }
}

function NewConversationForm({ onClose }: { onClose: () => void }) {
  const id = useId();
  const [username, setUsername] = useState("");
  const navigate = useNavigate();
  const open = useOpenConversationMutation({
    onSuccess: ({ conversation }) => {
      onClose();
      void navigate({ to: "/messages/$conversationId", params: { conversationId: conversation.id } });
    },
  });
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    const parsed = openConversationBody.safeParse({ username });
    if (parsed.success && parsed.data.username) open.mutate(parsed.data.username);
  };
  const error = open.isError ? openErrorText(open.error) : null;
  return (
    <form
      onSubmit={submit}
      className="flex flex-col gap-2 rounded-xl bg-zinc-50 p-3 dark:bg-zinc-800/50"
      aria-label={m.chat_new_message()}
    >
      <label htmlFor={`${id}-user`} className="text-sm font-medium">
        {m.chat_new_username()}
      </label>
      <div className="flex gap-2">
        <input
          id={`${id}-user`}
          value={username}
          // biome-ignore lint/a11y/noAutofocus: this field appears in answer to the user's own tap, so focus belongs in it
          autoFocus
          maxLength={OPEN_BY_USERNAME_MAX_LENGTH}
          autoComplete="off"
          spellCheck={false}
          onChange={(e) => {
            setUsername(e.target.value);
            if (open.isError) open.reset();
          }}
          onKeyDown={(e) => e.key === "Escape" && onClose()}
          placeholder={m.chat_new_placeholder()}
          aria-invalid={error ? true : undefined}
          aria-describedby={error ? `${id}-error` : undefined}
          className="w-full min-w-0 flex-1 rounded-lg border border-zinc-300 bg-white px-3 py-1.5 text-sm placeholder:text-zinc-500 dark:border-zinc-700 dark:bg-zinc-900 dark:placeholder:text-zinc-400 aria-[invalid=true]:border-red-500"
        />
        <Button type="submit" className="px-3 py-1.5" busy={open.isPending} disabled={!username.trim()}>
          {m.chat_new_open()}
        </Button>
      </div>
      {error ? (
        <p id={`${id}-error`} role="alert" className="text-sm text-red-600 dark:text-red-400">
          {error}
        </p>
      ) : null}
    </form>
  );
}
