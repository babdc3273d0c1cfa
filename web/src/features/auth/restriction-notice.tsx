import type { Restriction } from "@quorvel/domain";
import { Button } from "@/components/ui";
import { signOut } from "./auth-client";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";

// The date and time in full, in the Philippines' zone where the team sets restrictions.
const UNTIL_FORMAT: Intl.DateTimeFormatOptions = {
  year: "numeric",
  month: "long",
  day: "numeric",
  hour: "numeric",
  minute: "2-digit",
  timeZoneName: "short",
  timeZone: "Asia/Manila",
};

export function formatUntil(until: string | Date | null | undefined, locale: string): string {
  if (!until) return "";
  const date = until instanceof Date ? until : new Date(until);
  if (Number.isNaN(date.getTime())) return String(until);
  return new Intl.DateTimeFormat(locale, UNTIL_FORMAT).format(date);
}

/** Replaces the whole interface while the account is suspended or banned. */
export function RestrictionNotice({ restriction }: { restriction: Restriction }) {
  const reason = restriction.reason || m.restriction_no_reason();
  const suspended = restriction.kind === "suspension";
  return (
    <main className="mx-auto flex min-h-dvh max-w-lg flex-col justify-center gap-4 p-6">
      <img src="/brand/quorvel-symbol-color-light.svg" alt="" width={56} height={56} />
      <h1 className="text-2xl font-bold">
        {suspended ? m.restriction_suspended_title() : m.restriction_banned_title()}
      </h1>
      <p>
        {suspended
          ? m.restriction_suspended_body({ until: formatUntil(restriction.until, getLocale()), reason })
          : m.restriction_banned_body({ reason })}
      </p>
      {restriction.note ? (
        <p className="rounded-lg bg-zinc-100 p-3 text-sm dark:bg-zinc-900">
          {m.restriction_note({ note: restriction.note })}
        </p>
      ) : null}
      <p className="text-sm text-zinc-600 dark:text-zinc-400">
        {m.restriction_contact()}{" "}
        <a className="underline" href={`mailto:${m.support_address()}`}>
          {m.support_address()}
        </a>
      </p>
      <div>
        <Button variant="secondary" onClick={() => void signOut().then(() => location.assign("/"))}>
          {m.nav_sign_out()}
        </Button>
      </div>
    </main>
  );
}
