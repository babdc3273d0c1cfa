// Small pieces shared by the list and the thread: the other person's picture and name, and
// how their presence and a day of messages read.
import { DateTime } from "luxon";
import { m } from "@/paraglide/messages.js";
import type { Conversation, Time } from "./api";
import { toDateTime } from "./time";

type Other = Conversation["otherUser"];

export function displayName(user: Pick<Other, "username" | "name">): string {
  return user.name || (user.username ? `@${user.username}` : m.board_someone());
}

export function Avatar({ user, size = "md" }: { user: Other; size?: "md" | "sm" }) {
  const letter = (user.name || user.username || "?").trim().charAt(0).toUpperCase() || "?";
  const box = size === "md" ? "size-10 text-base" : "size-8 text-sm";
  return (
    <span
      className={`relative inline-flex shrink-0 items-center justify-center rounded-full bg-gradient-to-br from-amber-200 to-amber-400 font-bold text-zinc-900 dark:from-amber-500/70 dark:to-amber-700/70 dark:text-zinc-50 ${box}`}
      aria-hidden="true"
    >
      {letter}
      {user.online ? (
        <span className="absolute right-0 bottom-0 size-3 rounded-full border-2 border-white bg-emerald-500 dark:border-zinc-900" />
      ) : null}
    </span>
  );
}

/** "Online", "Active 5 minutes ago", or nothing when the person does not share it. */
export function presenceText(user: Other, locale: string, now: Date = new Date()): string | null {
  if (user.online) return m.chat_online();
  if (!user.lastActiveAt) return null;
  const at = DateTime.fromJSDate(new Date(user.lastActiveAt));
  const relative = at.toRelative({ base: DateTime.fromJSDate(now), locale });
  return relative ? m.chat_active_ago({ when: relative }) : null;
}

/** "Today", "Yesterday", or the date, in the user's zone. */
export function dayLabel(day: Time, zone: string | undefined, locale: string, now: Date = new Date()): string {
  const dt = toDateTime(day, zone, locale);
  const today = toDateTime(now, zone, locale);
  if (dt.hasSame(today, "day")) return m.chat_today();
  if (dt.hasSame(today.minus({ days: 1 }), "day")) return m.chat_yesterday();
  return dt.toLocaleString(
    dt.hasSame(today, "year") ? { weekday: "long", day: "numeric", month: "long" } : DateTime.DATE_FULL,
  );
}
