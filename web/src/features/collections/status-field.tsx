// The status of a collection: active, upcoming (with an optional start day) or paused, and the
// suggestion to wait for a set that is not out yet.
import { useQuery } from "@tanstack/react-query";
import { Button } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { api, unwrap } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { type Collection, usePatchCollection } from "./api";

export function StatusField({ collection: c }: { collection: Collection }) {
  const setIds = [...new Set(c.rules.flatMap((r) => r.setIds ?? []))];
  const hint = useQuery({
    queryKey: ["collections", "release-hint", setIds],
    queryFn: async () =>
      unwrap(
        await api.collections["release-hint"].get<{ date: string | null; setName: string | null }>({
          query: { setIds },
        }),
      ),
    enabled: setIds.length > 0,
    staleTime: 60 * 60_000,
  });
  const patch = usePatchCollection(c.id, {
    onSuccess: (next) =>
      toast(
        next.status === "upcoming"
          ? m.collections_marked_upcoming()
          : next.status === "paused"
            ? m.collections_paused()
            : m.collections_active_again(),
      ),
    onError: () => toast(m.collections_error_save(), "error"),
  });
  const date = hint.data?.date;
  return (
    <section className="flex flex-col gap-2 text-sm">
      <p className="text-zinc-600 dark:text-zinc-400">
        {c.status === "active" ? m.collections_status_active_text() : m.collections_status_inactive_text()}
        {c.status === "upcoming" && c.upcomingStart ? ` ${m.collections_starts_on({ date: c.upcomingStart })}` : ""}
      </p>
      <div className="flex flex-wrap gap-2">
        {c.status === "active" ? (
          <>
            <Button variant="secondary" busy={patch.isPending} onClick={() => patch.mutate({ status: "upcoming" })}>
              {m.collections_mark_upcoming()}
            </Button>
            <Button variant="secondary" busy={patch.isPending} onClick={() => patch.mutate({ status: "paused" })}>
              {m.collections_pause()}
            </Button>
          </>
        ) : (
          <Button variant="secondary" busy={patch.isPending} onClick={() => patch.mutate({ status: "active" })}>
            {m.collections_resume()}
          </Button>
        )}
      </div>
      {date && hint.data?.setName && !(c.status === "upcoming" && c.upcomingStart === date) ? (
        <div className="flex flex-wrap items-center gap-2 rounded-xl bg-amber-50 p-3 dark:bg-amber-950/40">
          <span>{m.collections_release_hint({ set: hint.data.setName })}</span>
          <Button
            variant="secondary"
            busy={patch.isPending}
            onClick={() => patch.mutate({ status: "upcoming", upcomingStart: date })}
          >
            {m.collections_upcoming_until({ date })}
          </Button>
        </div>
      ) : null}
    </section>
  );
}
