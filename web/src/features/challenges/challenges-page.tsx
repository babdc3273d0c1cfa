// The challenges the user runs, joined or was invited to, with everyone's standing.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { Button, Card, EmptyState, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type ChallengeSummary, challengesQueryOptions, useRespondMutation } from "./api";
import { NewChallengeDialog } from "./new-challenge-dialog";
import { Standings } from "./standings";

export function ChallengesPage() {
  const [creating, setCreating] = useState(false);
  const query = useQuery(challengesQueryOptions);
  return (
    <div className="flex flex-col gap-6">
      <PageTitle actions={<Button onClick={() => setCreating(true)}>{m.challenges_new()}</Button>}>
        {m.nav_challenges()}
      </PageTitle>
      {query.isPending ? (
        <PageSpinner />
      ) : query.isError ? (
        <RetryError text={m.challenges_error_load()} onRetry={query.refetch} busy={query.isFetching} />
      ) : query.data.length === 0 ? (
        <EmptyState
          title={m.challenges_empty_title()}
          text={m.challenges_empty_text()}
          action={<Button onClick={() => setCreating(true)}>{m.challenges_new()}</Button>}
        />
      ) : (
        <ul className="grid gap-4 md:grid-cols-2">
          {query.data.map((c) => (
            <ChallengeCard key={c.id} challenge={c} />
          ))}
        </ul>
      )}
      <NewChallengeDialog open={creating} onClose={() => setCreating(false)} />
    </div>
  );
}

function ChallengeCard({ challenge: c }: { challenge: ChallengeSummary }) {
  const respond = useRespondMutation(c.id, {
    onSuccess: (_d, accept) => toast(accept ? m.challenges_joined() : m.challenges_declined()),
    onError: () => toast(m.challenges_error_generic(), "error"),
  });
  return (
    <li>
      <Card className="flex h-full flex-col gap-3">
        <div>
          <Link
            to="/challenges/$challengeId"
            params={{ challengeId: c.id }}
            className="text-lg font-semibold hover:underline"
          >
            {c.title}
          </Link>
          <p className="text-sm text-zinc-600 dark:text-zinc-400">
            {c.source.name} · {c.ended ? m.challenges_ended() : m.challenges_card_count({ count: c.total })}
          </p>
        </div>
        {c.myStatus === "invited" ? (
          <div className="flex flex-wrap items-center gap-2">
            <span className="text-sm">{m.challenges_invited()}</span>
            <Button
              className="px-3 py-1.5"
              busy={respond.isPending && respond.variables}
              onClick={() => respond.mutate(true)}
            >
              {m.challenges_join()}
            </Button>
            <Button
              variant="secondary"
              className="px-3 py-1.5"
              busy={respond.isPending && !respond.variables}
              onClick={() => respond.mutate(false)}
            >
              {m.challenges_decline()}
            </Button>
          </div>
        ) : null}
        <Standings challenge={c} limit={3} />
      </Card>
    </li>
  );
}
