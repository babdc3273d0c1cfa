// Reactions under a message: the counts given so far, and a picker of the six allowed emoji.
// A user has one reaction per message; choosing it again takes it back.
import { useState } from "react";
import { REACTIONS, type Reaction } from "@quorvel/domain";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import type { ChatMessage } from "./api";
import { useReactionMutation } from "./media-api";

export function ReactionBar({ message, meId, own }: { message: ChatMessage; meId: string | undefined; own: boolean }) {
  const [picking, setPicking] = useState(false);
  const react = useReactionMutation(message, { onError: () => toast(m.chat_reaction_failed(), "error") });
  const mine = message.reactions.find((r) => meId && r.userIds.includes(meId))?.emoji ?? null;
  const choose = (emoji: Reaction) => {
    setPicking(false);
    react.mutate(emoji === mine ? null : emoji);
  };
  return (
    <div className={`mt-0.5 flex flex-wrap items-center gap-1 ${own ? "justify-end" : ""}`}>
      {message.reactions.map((r) => (
        <button
          key={r.emoji}
          type="button"
          onClick={() => choose(r.emoji as Reaction)}
          aria-pressed={r.emoji === mine}
          aria-label={m.chat_reaction_count({ emoji: r.emoji, count: r.count })}
          className={`rounded-full border px-1.5 py-0.5 text-xs tabular-nums ${
            r.emoji === mine
              ? "border-amber-400 bg-amber-50 dark:border-amber-500 dark:bg-amber-500/20"
              : "border-zinc-200 bg-white dark:border-zinc-700 dark:bg-zinc-900"
          }`}
          data-testid="reaction"
        >
          {r.emoji} {r.count}
        </button>
      ))}
      {picking ? (
        // biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take
        <div
          role="group"
          aria-label={m.chat_react()}
          className="flex gap-0.5 rounded-full border border-zinc-200 bg-white px-1 shadow-sm dark:border-zinc-700 dark:bg-zinc-900"
        >
          {REACTIONS.map((emoji) => (
            <button
              key={emoji}
              type="button"
              className="rounded-full px-1 py-0.5 text-base hover:bg-zinc-100 dark:hover:bg-zinc-800"
              onClick={() => choose(emoji)}
              aria-label={m.chat_react_with({ emoji })}
            >
              {emoji}
            </button>
          ))}
        </div>
      ) : (
        <button
          type="button"
          className="rounded-full px-1.5 py-0.5 text-xs text-zinc-500 opacity-0 transition group-focus-within:opacity-100 group-hover:opacity-100 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800 [@media(hover:none)]:opacity-100"
          onClick={() => setPicking(true)}
          aria-label={m.chat_react()}
        >
          ☺+
        </button>
      )}
    </div>
  );
}
