// Times of chat messages in the user's zone and language: day groups and list labels. Kept
// apart from the chat's records so that the date library loads with the chat screens only.
import { DateTime } from "luxon";
import type { Time } from "./api";

export function toDateTime(time: Time, zone: string | undefined, locale: string): DateTime {
  const dt = DateTime.fromJSDate(time instanceof Date ? time : new Date(time)).setLocale(locale);
  if (!zone) return dt;
  const zoned = dt.setZone(zone);
  // An unknown zone name leaves the device's own zone rather than an invalid time.
  return zoned.isValid ? zoned : dt;
}

export type DayGroup<T> = { day: string; items: T[] };

/** Consecutive messages of the same calendar day in the user's zone. */
export function groupByDay<T extends { createdAt: Time }>(
  messages: T[],
  zone: string | undefined,
  locale: string,
): DayGroup<T>[] {
  const groups: DayGroup<T>[] = [];
  for (const message of messages) {
    const day = toDateTime(message.createdAt, zone, locale).toISODate() ?? "";
    const last = groups.at(-1);
    if (last && last.day === day) last.items.push(message);
    else groups.push({ day, items: [message] });
  }
  return groups;
}

/** The time of a list entry: the hour today, the weekday this week, else the date. */
export function listTime(time: Time, zone: string | undefined, locale: string, now: Date = new Date()): string {
  const dt = toDateTime(time, zone, locale);
  const today = toDateTime(now, zone, locale);
  if (dt.hasSame(today, "day")) return dt.toLocaleString(DateTime.TIME_SIMPLE);
  if (today.diff(dt, "days").days < 6) return dt.toFormat("ccc");
  if (dt.hasSame(today, "year")) return dt.toFormat("d LLL");
  return dt.toLocaleString(DateTime.DATE_SHORT);
}
