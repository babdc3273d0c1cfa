// The time sale screens count down against, and how they write money and times.
import { useEffect, useState } from "react";
import { DateTime } from "luxon";
import { formatMoney } from "@/lib/money";
import { getLocale } from "@/paraglide/runtime.js";
import type { Time } from "@/lib/api/revived";
import type { Money } from "./model";

/** The current time, ticking every second while `live`; a countdown re-renders with it. */
export function useNow(live = true, stepMs = 1000): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!live) return;
    const timer = setInterval(() => setNow(Date.now()), stepMs);
    return () => clearInterval(timer);
  }, [live, stepMs]);
  return now;
}

/** Writes an amount in minor units of the sale's currency. */
export const moneyIn =
  (currency: string): Money =>
  (minor) =>
    formatMoney(minor / 100, currency);

/** A date and time the way the user's language writes it. */
export function timeText(at: Time): string {
  return DateTime.fromJSDate(new Date(at)).setLocale(getLocale()).toLocaleString(DateTime.DATETIME_MED);
}
