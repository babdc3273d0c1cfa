// All badges: the earned ones with the day they were earned, then those still to earn with
// what earns them. Opening the screen counts as seeing the new ones, which also ends their
// celebration; they keep their "New" mark until the user leaves.
import { useEffect, useRef, useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Card, EmptyState, PageTitle, RetryError } from "@/components/ui";
import { BADGES } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";
import { badgesQueryOptions, markBadgesSeen } from "./api";
import { badgeCatalogue, type BadgeEntry } from "./model";
import { BADGE_TEXTS, BadgeEmblem, Bone, Skeleton, formatDate } from "./parts";

export function BadgesPage() {
  const query = useQuery(badgesQueryOptions);
  const queryClient = useQueryClient();
  // The badges that were new when the screen opened; marking them seen must not unmark them here.
  const [fresh, setFresh] = useState<ReadonlySet<string>>(new Set());
  const marked = useRef(false);
  useEffect(() => {
    if (!query.data || marked.current) return;
    marked.current = true;
    const unseen = query.data.filter((b) => !b.seenAt).map((b) => b.id);
    if (!unseen.length) return;
    setFresh(new Set(unseen));
    // Failing to mark them seen only means they are celebrated again later; nothing to tell.
    markBadgesSeen(queryClient, unseen).catch(() => undefined);
  }, [query.data, queryClient]);

  const entries = query.data ? badgeCatalogue(query.data) : null;
  const earned = entries?.filter((e) => e.earned) ?? [];
  const todo = entries?.filter((e) => !e.earned) ?? [];
  return (
    <div className="flex flex-col gap-6">
      <PageTitle
        actions={
          entries ? (
            <span className="rounded-full bg-amber-100 px-3 py-1 text-sm font-semibold text-amber-900 dark:bg-amber-400/15 dark:text-amber-200">
              {m.badges_count({ earned: String(earned.length), total: String(entries.length) })}
            </span>
          ) : null
        }
      >
        {m.title_badges()}
      </PageTitle>
      <p className="-mt-4 text-sm text-zinc-600 dark:text-zinc-400">{m.badges_intro()}</p>
      {entries ? (
        <>
          <section aria-labelledby="badges-earned" className="flex flex-col gap-3">
            <h2 id="badges-earned" className="text-lg font-semibold">
              {m.badges_earned_title()}
            </h2>
            {earned.length ? (
              <BadgeGrid entries={earned} fresh={fresh} />
            ) : (
              <EmptyState title={m.badges_earned_title()} text={m.badges_none_earned()} />
            )}
          </section>
          <section aria-labelledby="badges-todo" className="flex flex-col gap-3">
            <h2 id="badges-todo" className="text-lg font-semibold">
              {m.badges_todo_title()}
            </h2>
            {todo.length ? (
              <BadgeGrid entries={todo} fresh={fresh} />
            ) : (
              <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.badges_all_earned()}</p>
            )}
          </section>
        </>
      ) : query.isError ? (
        <RetryError text={m.badges_error()} onRetry={query.refetch} busy={query.isFetching} />
      ) : (
        <Skeleton label={m.loading()}>
          <div className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
            {BADGES.map((id) => (
              <Bone key={id} className="h-24 rounded-2xl" />
            ))}
          </div>
        </Skeleton>
      )}
    </div>
  );
}

function BadgeGrid({ entries, fresh }: { entries: BadgeEntry[]; fresh: ReadonlySet<string> }) {
  return (
    <ul className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
      {entries.map(({ id, earned }) => (
        <li key={id} data-testid={`badge-${id}`} data-earned={earned ? "true" : "false"}>
          <Card className={`flex h-full items-start gap-4 !p-4 ${earned ? "" : "bg-zinc-50 dark:bg-zinc-900/60"}`}>
            <BadgeEmblem earned={!!earned} />
            <div className="flex min-w-0 flex-1 flex-col gap-0.5">
              <h3 className="flex flex-wrap items-center gap-2 font-semibold">
                <span className={earned ? "" : "text-zinc-700 dark:text-zinc-300"}>{BADGE_TEXTS[id].name()}</span>
                {fresh.has(id) ? (
                  <span className="rounded-full bg-red-600 px-2 py-0.5 text-[0.7rem] font-bold uppercase text-white">
                    {m.badges_new()}
                  </span>
                ) : null}
              </h3>
              <p className="text-sm text-zinc-600 dark:text-zinc-400">{BADGE_TEXTS[id].text()}</p>
              <p
                className={`mt-1 text-xs font-medium ${earned ? "text-amber-800 dark:text-amber-300" : "text-zinc-500 dark:text-zinc-400"}`}
              >
                {earned ? m.badges_earned_on({ date: formatDate(earned.earnedAt) }) : m.badges_locked()}
              </p>
            </div>
          </Card>
        </li>
      ))}
    </ul>
  );
}
