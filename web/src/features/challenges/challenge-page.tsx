// One challenge: everyone's standing, the target cards with who owns each, inviting more
// friends, and leaving (or, for its owner, deleting) it.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { getRouteApi, useNavigate } from "@tanstack/react-router";
import { DateTime } from "luxon";
import { Button, Card, EmptyState, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { CardPicture } from "@/components/card-picture";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { sessionQueryOptions } from "@/features/session";
import { ApiError } from "@/lib/api/client";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { type ChallengeDetail, challengeQueryOptions, useLeaveMutation } from "./api";
import { InviteDialog } from "./invite-dialog";
import { Standings } from "./standings";

const route = getRouteApi("/_authed/challenges/$challengeId");
type Filter = "all" | "missing" | "owned";

export function ChallengePage() {
  const { challengeId } = route.useParams();
  const query = useQuery(challengeQueryOptions(challengeId));
  if (query.isPending) return <PageSpinner />;
  if (query.isError)
    return query.error instanceof ApiError && query.error.status === 404 ? (
      <EmptyState title={m.challenges_missing_title()} text={m.challenges_missing_text()} />
    ) : (
      <RetryError text={m.challenges_error_load()} onRetry={query.refetch} busy={query.isFetching} />
    );
  return <ChallengeView challenge={query.data} />;
}

function ChallengeView({ challenge: c }: { challenge: ChallengeDetail }) {
  const navigate = useNavigate();
  const me = useQuery(sessionQueryOptions).data?.me?.user.username;
  const [filter, setFilter] = useState<Filter>("all");
  const [inviting, setInviting] = useState(false);
  const [leaving, setLeaving] = useState(false);
  const owner = c.myStatus === "owner";
  const leave = useLeaveMutation(c.id, {
    onSuccess: () => {
      toast(owner ? m.challenges_deleted() : m.challenges_left());
      void navigate({ to: "/challenges" });
    },
    onError: () => toast(m.challenges_error_generic(), "error"),
  });
  const items = c.items.filter((i) => {
    const mine = !!me && i.ownedBy.includes(me);
    return filter === "all" || (filter === "owned" ? mine : !mine);
  });
  const ends = c.endsAt
    ? DateTime.fromJSDate(new Date(c.endsAt)).setLocale(getLocale()).toLocaleString(DateTime.DATE_MED)
    : null;
  return (
    <div className="flex flex-col gap-6">
      <PageTitle
        actions={
          <div className="flex flex-wrap gap-2">
            {c.myStatus !== "invited" && !c.ended ? (
              <Button variant="secondary" onClick={() => setInviting(true)}>
                {m.challenges_invite()}
              </Button>
            ) : null}
            <Button variant="secondary" onClick={() => setLeaving(true)}>
              {owner ? m.challenges_delete() : m.challenges_leave()}
            </Button>
          </div>
        }
      >
        {c.title}
      </PageTitle>
      <p className="-mt-4 text-sm text-zinc-600 dark:text-zinc-400">
        {c.source.name} · {m.challenges_card_count({ count: c.total })}
        {ends ? ` · ${c.ended ? m.challenges_ended_on({ date: ends }) : m.challenges_ends_on({ date: ends })}` : ""}
      </p>
      <Card>
        <h2 className="mb-3 text-lg font-semibold">{m.challenges_standings()}</h2>
        <Standings challenge={c} />
        {c.members.some((x) => x.status === "invited") ? (
          <p className="mt-3 text-xs text-zinc-600 dark:text-zinc-400">
            {m.challenges_waiting({
              names: c.members
                .filter((x) => x.status === "invited")
                .map((x) => x.displayName)
                .join(", "),
            })}
          </p>
        ) : null}
      </Card>
      <section className="flex flex-col gap-3">
        {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's wrapping cannot take */}
        <div role="group" aria-label={m.challenges_filter()} className="flex flex-wrap gap-2">
          {(["all", "missing", "owned"] as const).map((f) => (
            <button
              key={f}
              type="button"
              aria-pressed={filter === f}
              onClick={() => setFilter(f)}
              className={`rounded-full border px-3 py-1 text-sm ${
                filter === f
                  ? "border-amber-400 bg-amber-100 font-semibold dark:border-amber-500 dark:bg-amber-500/20"
                  : "border-zinc-300 bg-white dark:border-zinc-700 dark:bg-zinc-900"
              }`}
            >
              {{ all: m.challenges_filter_all, missing: m.challenges_filter_missing, owned: m.challenges_filter_owned }[
                f
              ]()}
            </button>
          ))}
        </div>
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(8.5rem,1fr))] gap-3">
          {items.map(({ item, ownedBy }) => (
            <li
              key={item.id}
              className={`flex flex-col gap-1 rounded-xl border p-2 text-sm ${
                me && ownedBy.includes(me)
                  ? "border-emerald-300 bg-emerald-50 dark:border-emerald-700 dark:bg-emerald-950/40"
                  : "border-zinc-200 bg-white dark:border-zinc-800 dark:bg-zinc-900"
              }`}
            >
              <CardPicture item={item} decorative />
              <span className="truncate font-semibold">{item.name}</span>
              <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">
                {ownedBy.length ? m.challenges_owned_by({ count: ownedBy.length }) : m.challenges_owned_by_none()}
              </span>
            </li>
          ))}
        </ul>
      </section>
      <InviteDialog challengeId={c.id} open={inviting} onClose={() => setInviting(false)} />
      <Modal
        open={leaving}
        title={owner ? m.challenges_delete_title() : m.challenges_leave_title()}
        description={owner ? m.challenges_delete_text() : m.challenges_leave_text()}
        onClose={() => setLeaving(false)}
      >
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => setLeaving(false)}>
            {m.cancel()}
          </Button>
          <Button variant="danger" busy={leave.isPending} onClick={() => leave.mutate()}>
            {owner ? m.challenges_delete() : m.challenges_leave()}
          </Button>
        </div>
      </Modal>
    </div>
  );
}
