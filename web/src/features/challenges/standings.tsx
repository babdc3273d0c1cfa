// How far each member is, as bars of the cards owned out of the challenge's total.
import { m } from "@/paraglide/messages.js";
import type { ChallengeSummary } from "./api";

export function Standings({ challenge, limit }: { challenge: ChallengeSummary; limit?: number }) {
  const members = challenge.members.filter((x) => x.status !== "invited").slice(0, limit);
  return (
    <ol className="flex flex-col gap-2" aria-label={m.challenges_standings()}>
      {members.map((member, i) => {
        const percent = challenge.total ? Math.round((member.owned / challenge.total) * 100) : 0;
        return (
          <li key={member.username} className="flex flex-col gap-1 text-sm" data-testid="standing">
            <div className="flex justify-between gap-2">
              <span className="truncate">
                <span className="mr-1 tabular-nums text-zinc-500">{i + 1}.</span>
                {member.displayName}
              </span>
              <span className="shrink-0 tabular-nums">
                {m.challenges_owned({ owned: member.owned, total: challenge.total })}
              </span>
            </div>
            <div
              className="h-2.5 overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={challenge.total}
              aria-valuenow={member.owned}
              aria-label={member.displayName}
            >
              <div
                className={`h-full rounded-full ${i === 0 ? "bg-amber-400" : "bg-sky-500 dark:bg-sky-400"}`}
                style={{ width: `${percent}%` }}
              />
            </div>
          </li>
        );
      })}
    </ol>
  );
}
