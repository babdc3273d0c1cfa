// The composer: Enter sends unless the user chose otherwise, Shift+Enter breaks the line, and
// typing is reported to the other side.
import { useCallback, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useQuery } from "@tanstack/react-query";
import { Button } from "@/components/ui";
import { MESSAGE_MAX_LENGTH, editMessageBody } from "@quorvel/domain";
import { settingsRecordQueryOptions } from "@/features/settings/api";
import { m } from "@/paraglide/messages.js";
import { composerKey, type Conversation } from "./api";
import { typingReporter } from "./live";
import { PhotoAttach } from "./photo-attach";

/** The box grows with its text up to about six lines, then scrolls. */
const COMPOSER_MAX_HEIGHT_PX = 160;
// The counter appears when the text gets close to the limit, not all the time.
const COUNTER_FROM = MESSAGE_MAX_LENGTH - 500;

export function Composer({
  conversationId,
  conversation,
  onSend,
}: {
  conversationId: string;
  conversation: Conversation | undefined;
  onSend: (body: string) => void;
}) {
  const [text, setText] = useState("");
  const area = useRef<HTMLTextAreaElement>(null);
  const chat = useQuery(settingsRecordQueryOptions("chat-settings"));
  // Until the setting is known, Enter sends: that is the default for everyone.
  const sendOnEnter = chat.data?.sendOnEnter !== false;
  const reportTyping = useMemo(() => typingReporter(conversationId), [conversationId]);
  // The text rule of a message, from the shared domain module; an empty or too long text is not sent.
  const parsed = editMessageBody.safeParse({ body: text });
  const body = parsed.success ? parsed.data.body : "";
  const tooLong = text.trim().length > MESSAGE_MAX_LENGTH;

  // The box grows with its text up to a few lines, then scrolls.
  // biome-ignore lint/correctness/useExhaustiveDependencies: the height is measured again whenever the text changes, though the text itself is not read
  useLayoutEffect(() => {
    const el = area.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(el.scrollHeight, COMPOSER_MAX_HEIGHT_PX)}px`;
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
    const action = composerKey(
      {
        key: e.key,
        shiftKey: e.shiftKey,
        ctrlKey: e.ctrlKey,
        metaKey: e.metaKey,
        isComposing: e.nativeEvent.isComposing,
      },
      sendOnEnter,
    );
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
        <PhotoAttach conversationId={conversationId} caption={body} onSent={() => setText("")} />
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
        <Button type="submit" disabled={!body || tooLong}>
          {m.chat_send()}
        </Button>
      </div>
      <div className="mt-1 flex justify-between gap-2 text-xs text-zinc-500 dark:text-zinc-400">
        <span id={`composer-hint-${conversationId}`} className="hidden sm:inline">
          {sendOnEnter ? m.chat_hint_enter() : m.chat_hint_ctrl_enter()}
        </span>
        {text.length >= COUNTER_FROM ? (
          <span
            className={`ml-auto tabular-nums ${text.length >= MESSAGE_MAX_LENGTH ? "font-semibold text-red-600 dark:text-red-400" : ""}`}
          >
            {m.chat_length({ count: text.length, max: MESSAGE_MAX_LENGTH })}
          </span>
        ) : null}
      </div>
    </form>
  );
}
