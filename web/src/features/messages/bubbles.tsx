// One message in the thread (own or the other side's, with its ticks and the edit and delete
// actions), and a message of the outbox that is still on its way or failed.
import { lazy, Suspense, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { DateTime } from "luxon";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { MESSAGE_MAX_LENGTH, editMessageBody } from "@quorvel/domain";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { useDeleteMessageMutation, useEditMessageMutation, type ChatMessage, type Delivery } from "./api";
import { toDateTime } from "./time";
import { outbox, sendEntry, type OutboxMessage } from "./outbox";
import { chatSendDeps } from "./send";
import { MessageContent } from "./kinds/message-content";
import { ReactionBar } from "./reactions";
import { ReportMessageButton } from "./message-report";

// A trade proposed in the chat shows as the board's proposal card, loaded with the first one.
const ProposalInThread = lazy(() => import("@/features/board").then((mod) => ({ default: mod.ProposalInThread })));

const bubbleBase = "max-w-[85%] rounded-2xl px-3 py-2 text-sm shadow-sm sm:max-w-[70%]";
const ownBubble = "bg-amber-100 text-zinc-900 dark:bg-amber-400/20 dark:text-zinc-50";
const otherBubble = "bg-zinc-100 text-zinc-900 dark:bg-zinc-800 dark:text-zinc-100";

const DELIVERY_MARK: Record<Delivery, { glyph: string; label: () => string; tone: string }> = {
  sent: { glyph: "✓", label: m.chat_sent, tone: "text-zinc-500 dark:text-zinc-400" },
  delivered: { glyph: "✓✓", label: m.chat_delivered, tone: "text-zinc-500 dark:text-zinc-400" },
  seen: { glyph: "✓✓", label: m.chat_seen, tone: "text-sky-600 dark:text-sky-400" },
};

export function MessageBubble({
  message,
  own,
  meId,
  delivery,
  zone,
}: {
  message: ChatMessage;
  own: boolean;
  meId?: string;
  delivery: Delivery | null;
  zone: string | undefined;
}) {
  const [editing, setEditing] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const locale = getLocale();
  const time = toDateTime(message.createdAt, zone, locale).toLocaleString(DateTime.TIME_SIMPLE);
  const deleted = !!message.deletedAt;
  const remove = useDeleteMessageMutation(message.id, {
    onSuccess: () => setConfirming(false),
    onError: () => toast(m.chat_delete_failed(), "error"),
  });
  const mark = delivery ? DELIVERY_MARK[delivery] : null;
  const actions =
    !own && !deleted ? (
      <div className="flex shrink-0 gap-0.5 opacity-0 transition group-focus-within:opacity-100 group-hover:opacity-100 [@media(hover:none)]:opacity-100">
        <ReportMessageButton messageId={message.id} />
      </div>
    ) : own && !deleted && !editing && !confirming ? (
      <div className="flex shrink-0 gap-0.5 opacity-0 transition group-focus-within:opacity-100 group-hover:opacity-100 [@media(hover:none)]:opacity-100">
        {message.kind === "text" || message.kind === "card" ? (
          <button
            type="button"
            className="rounded px-1.5 py-0.5 text-xs text-zinc-600 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800"
            onClick={() => setEditing(true)}
          >
            {m.edit()}
          </button>
        ) : null}
        <button
          type="button"
          className="rounded px-1.5 py-0.5 text-xs text-zinc-600 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800"
          onClick={() => setConfirming(true)}
        >
          {m.delete()}
        </button>
      </div>
    ) : null;
  return (
    <li className={`group flex flex-col ${own ? "items-end" : "items-start"}`} data-testid="message">
      {editing ? (
        <EditForm message={message} onDone={() => setEditing(false)} />
      ) : (
        <div className={`flex w-full items-center gap-1 ${own ? "flex-row-reverse" : ""}`}>
          <div className={`${bubbleBase} ${own ? ownBubble : otherBubble} ${deleted ? "italic opacity-70" : ""}`}>
            {deleted ? (
              <p>{m.chat_deleted()}</p>
            ) : message.kind === "proposal" && message.proposalId ? (
              <Suspense fallback={<Spinner label={m.chat_trade_loading()} />}>
                <ProposalInThread conversationId={message.conversationId} proposalId={message.proposalId} />
              </Suspense>
            ) : (
              <MessageContent message={message} />
            )}
            <p
              className={`mt-0.5 flex items-center justify-end gap-1 text-[0.7rem] ${own ? "text-zinc-600 dark:text-zinc-300" : "text-zinc-500 dark:text-zinc-400"}`}
            >
              {message.editedAt && !deleted ? <span>{m.chat_edited()}</span> : null}
              <time dateTime={new Date(message.createdAt).toISOString()}>{time}</time>
              {mark && !deleted ? (
                <span
                  className={`font-semibold tracking-tighter ${mark.tone}`}
                  title={mark.label()}
                  data-delivery={delivery}
                >
                  <span aria-hidden="true">{mark.glyph}</span>
                  <span className="sr-only">{mark.label()}</span>
                </span>
              ) : null}
            </p>
          </div>
          {actions}
        </div>
      )}
      {!deleted && !editing ? <ReactionBar message={message} meId={meId} own={own} /> : null}
      {confirming && !deleted ? (
        // biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take
        <div
          className="mt-1 flex flex-wrap items-center justify-end gap-2 text-xs"
          role="group"
          aria-label={m.chat_delete_confirm()}
        >
          <span>{m.chat_delete_confirm()}</span>
          <Button
            variant="danger"
            className="px-2 py-1 text-xs"
            busy={remove.isPending}
            onClick={() => remove.mutate()}
          >
            {m.delete()}
          </Button>
          <Button variant="ghost" className="px-2 py-1 text-xs" onClick={() => setConfirming(false)}>
            {m.cancel()}
          </Button>
        </div>
      ) : null}
    </li>
  );
}

/** Edits a message in place; `onDone` closes it once the edit is saved or given up. */
function EditForm({ message, onDone }: { message: ChatMessage; onDone: () => void }) {
  const [body, setBody] = useState(message.body ?? "");
  const save = useEditMessageMutation(message.id, { onSuccess: onDone });
  // The same rule the server applies: trimmed, not empty, within the length limit.
  const parsed = editMessageBody.safeParse({ body });
  const text = parsed.success ? parsed.data.body : null;
  const submit = () => {
    if (!text) return;
    if (text === (message.body ?? "").trim()) return onDone();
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
        // biome-ignore lint/a11y/noAutofocus: this field appears in answer to the user's own tap, so focus belongs in it
        autoFocus
        rows={3}
        maxLength={MESSAGE_MAX_LENGTH}
        aria-label={m.chat_edit_label()}
        onChange={(e) => setBody(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === "Escape") onDone();
          if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
            e.preventDefault();
            submit();
          }
        }}
        className="w-full rounded-xl border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
      />
      {save.isError ? <ErrorText>{m.chat_edit_failed()}</ErrorText> : null}
      <div className="flex justify-end gap-2">
        <Button type="button" variant="ghost" className="px-3 py-1 text-xs" onClick={onDone}>
          {m.cancel()}
        </Button>
        <Button type="submit" className="px-3 py-1 text-xs" busy={save.isPending} disabled={!text}>
          {m.save()}
        </Button>
      </div>
    </form>
  );
}

/** Why a message could not be sent. */
export function sendErrorText(code: string | undefined): string {
  switch (code) {
    case "blocked":
      return m.chat_error_blocked();
    case "rate_limited":
      return m.chat_error_rate();
    case "timeout":
      return m.chat_error_timeout();
    case "network":
      return m.chat_error_network();
    case "email_not_verified":
      return m.chat_error_unverified();
    case "validation_failed":
      return m.chat_error_invalid();
    default:
      return m.chat_error_generic();
  }
}

export function PendingBubble({ entry }: { entry: OutboxMessage }) {
  const queryClient = useQueryClient();
  const retry = () => {
    outbox.event(entry.conversationId, entry.clientId, "retry");
    void sendEntry({ ...entry, status: "sending", error: null }, chatSendDeps(queryClient));
  };
  return (
    <li className="flex flex-col items-end" data-testid="pending-message" data-status={entry.status}>
      <div
        className={`${bubbleBase} ${ownBubble} ${entry.status === "failed" ? "ring-2 ring-red-500/70" : "opacity-80"}`}
      >
        <p className="break-words whitespace-pre-wrap">{entry.preview}</p>
        <p className="mt-0.5 flex items-center justify-end gap-1 text-[0.7rem] text-zinc-600 dark:text-zinc-300">
          {entry.status === "sending" ? (
            <>
              <span
                className="size-3 animate-spin rounded-full border-2 border-current border-t-transparent"
                aria-hidden="true"
              />
              {m.chat_sending()}
            </>
          ) : null}
          {entry.status === "queued" ? m.chat_queued() : null}
          {entry.status === "failed" ? (
            <span className="font-semibold text-red-700 dark:text-red-300">{m.chat_not_sent()}</span>
          ) : null}
        </p>
      </div>
      {entry.status === "failed" ? (
        <div className="mt-1 flex flex-wrap items-center justify-end gap-2 text-xs" role="alert">
          <span className="text-red-700 dark:text-red-300">{sendErrorText(entry.error?.code)}</span>
          <Button variant="secondary" className="px-2 py-1 text-xs" onClick={retry}>
            {m.chat_retry()}
          </Button>
          <Button
            variant="ghost"
            className="px-2 py-1 text-xs"
            onClick={() => outbox.remove(entry.conversationId, entry.clientId)}
          >
            {m.chat_discard()}
          </Button>
        </div>
      ) : null}
    </li>
  );
}
