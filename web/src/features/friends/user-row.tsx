// One person in a list: initial, name linking to the profile, place and a line of detail.
import type { ReactNode } from "react";
import { Link } from "@tanstack/react-router";

export function UserRow({
  user,
  detail,
  actions,
}: {
  user: { username: string; displayName: string; place: string | null };
  detail?: ReactNode;
  actions?: ReactNode;
}) {
  return (
    <li className="flex flex-wrap items-center gap-3 py-3" data-testid="user-row">
      <span
        aria-hidden="true"
        className="flex size-10 shrink-0 items-center justify-center rounded-full bg-amber-100 font-bold text-amber-900 dark:bg-amber-500/20 dark:text-amber-200"
      >
        {user.displayName.slice(0, 1).toUpperCase()}
      </span>
      <div className="min-w-0 flex-1">
        <Link
          to="/u/$username"
          params={{ username: user.username }}
          className="block truncate font-semibold hover:underline"
        >
          {user.displayName}
        </Link>
        <p className="truncate text-xs text-zinc-600 dark:text-zinc-400">
          @{user.username}
          {user.place ? ` · ${user.place}` : ""}
        </p>
        {detail ? <p className="text-xs text-zinc-600 dark:text-zinc-400">{detail}</p> : null}
      </div>
      {actions ? <div className="flex shrink-0 gap-2">{actions}</div> : null}
    </li>
  );
}
