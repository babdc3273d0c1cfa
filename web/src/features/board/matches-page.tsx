// Matches: board offers that sell what the user wants, and people who want what the user has
// for trade.
import { Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, EmptyState, ErrorText, PageTitle, Spinner } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { matchesQueryOptions, tradeMatchesQueryOptions, useDismissMatchMutation } from "./api";
import { OfferTile } from "./components";
import { personName } from "./format";

export function MatchesPage() {
  return (
    <div className="flex flex-col gap-8">
      <PageTitle>{m.nav_matches()}</PageTitle>
      <OfferMatches />
      <TradeMatches />
    </div>
  );
}

function OfferMatches() {
  const query = useQuery(matchesQueryOptions);
  const dismiss = useDismissMatchMutation();
  return (
    <section aria-labelledby="offer-matches" className="flex flex-col gap-3">
      <h2 id="offer-matches" className="text-lg font-semibold">
        {m.board_matches_offers()}
      </h2>
      {query.isPending ? (
        <Spinner label={m.loading()} />
      ) : query.isError ? (
        <ErrorText>{m.board_matches_error()}</ErrorText>
      ) : query.data.length ? (
        <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-4">
          {query.data.map((match) => (
            <div key={match.id} className="flex flex-col gap-1">
              <OfferTile offer={match.offer} />
              <Button
                variant="ghost"
                className="self-start text-xs"
                busy={dismiss.isPending && dismiss.variables === match.id}
                onClick={() => dismiss.mutate(match.id)}
              >
                {m.board_matches_dismiss()}
              </Button>
            </div>
          ))}
        </ul>
      ) : (
        <EmptyState title={m.board_matches_none_title()} text={m.board_matches_none_text()} />
      )}
    </section>
  );
}

function TradeMatches() {
  const query = useQuery(tradeMatchesQueryOptions);
  return (
    <section aria-labelledby="trade-matches" className="flex flex-col gap-3">
      <h2 id="trade-matches" className="text-lg font-semibold">
        {m.board_matches_traders()}
      </h2>
      {query.isPending ? (
        <Spinner label={m.loading()} />
      ) : query.isError ? (
        <ErrorText>{m.board_matches_error()}</ErrorText>
      ) : query.data.length ? (
        <ul className="flex flex-col divide-y divide-zinc-200 rounded-xl border border-zinc-200 dark:divide-zinc-800 dark:border-zinc-800">
          {query.data.map((t) => (
            <li key={t.user.id} className="flex items-center justify-between gap-3 px-4 py-3 text-sm">
              {t.user.username ? (
                <Link
                  to="/u/$username"
                  params={{ username: t.user.username }}
                  className="font-semibold hover:underline"
                >
                  {personName(t.user)}
                </Link>
              ) : (
                <span className="font-semibold">{personName(t.user)}</span>
              )}
              <span className="text-zinc-600 dark:text-zinc-400">
                {m.board_matches_wants({ count: String(t.itemIds.length) })}
              </span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.board_matches_no_traders()}</p>
      )}
    </section>
  );
}
