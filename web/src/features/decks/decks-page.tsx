// "Decks" and one deck: the list of the user's decks, and a deck's cards with what the user
// owns and misses, its analysis, and sending the missing cards to a wishlist.
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, EmptyState, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { DECK_SECTIONS } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";
import { decksQueryOptions, deckQueryOptions, useDeleteDeck, useWishlistMissing } from "./api";
import { AnalysisPanel } from "./analysis";
import { formatName, sectionName } from "./format";

const deckRoute = getRouteApi("/_authed/decks/$deckId");
const linkButton =
  "inline-flex items-center rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950 hover:bg-amber-400";

export function DecksPage() {
  const query = useQuery(decksQueryOptions);
  const newDeck = (
    <Link to="/decks/new" className={linkButton}>
      {m.title_new_deck()}
    </Link>
  );
  return (
    <div className="flex flex-col gap-6">
      <PageTitle actions={newDeck}>{m.nav_decks()}</PageTitle>
      {query.isPending ? (
        <PageSpinner />
      ) : query.isError && !query.data ? (
        <RetryError text={m.decks_load_failed()} onRetry={query.refetch} busy={query.isFetching} />
      ) : !query.data.items.length ? (
        <EmptyState title={m.decks_empty_title()} text={m.decks_empty_text()} action={newDeck} />
      ) : (
        <ul className="grid gap-3 sm:grid-cols-2 xl:grid-cols-3">
          {query.data.items.map((deck) => (
            <li key={deck.id}>
              <Link
                to="/decks/$deckId"
                params={{ deckId: deck.id }}
                className="flex h-full flex-col gap-1 rounded-2xl border border-zinc-200 bg-white p-4 shadow-sm hover:border-amber-400 dark:border-zinc-800 dark:bg-zinc-900"
              >
                <span className="font-semibold">{deck.name}</span>
                <span className="text-sm text-zinc-600 dark:text-zinc-400">
                  {formatName(deck.format)} · {m.decks_total({ count: deck.cardCount })}
                </span>
                <span className="text-xs text-zinc-600 dark:text-zinc-400">
                  {deck.missingCount ? m.decks_missing({ count: deck.missingCount }) : m.decks_all_owned()}
                </span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

export function DeckPage() {
  const { deckId } = deckRoute.useParams();
  const navigate = useNavigate();
  const query = useQuery(deckQueryOptions(deckId));
  const wishlist = useWishlistMissing(deckId, {
    onSuccess: (answer) =>
      toast(m.decks_wishlisted({ count: answer.added + answer.updated }), "info", {
        label: m.decks_open_wishlist(),
        run: () =>
          void navigate({ to: "/wishlists/$wishlistId", params: { wishlistId: answer.wishlistId }, search: {} }),
      }),
    onError: (e) =>
      toast(
        "code" in e && e.code === "too_many_wishlists" ? m.wishlists_too_many() : m.decks_wishlist_failed(),
        "error",
      ),
  });
  const remove = useDeleteDeck({
    onSuccess: () => void navigate({ to: "/decks" }),
    onError: () => toast(m.decks_delete_failed(), "error"),
  });
  if (query.isPending) return <PageSpinner />;
  if (query.isError && !query.data)
    return <RetryError text={m.decks_load_failed()} onRetry={query.refetch} busy={query.isFetching} />;
  const deck = query.data;
  const ownedOf = new Map(deck.analysis.cards.map((c) => [c.itemId, c]));
  return (
    <div className="flex flex-col gap-6">
      <PageTitle
        actions={
          <div className="flex flex-wrap gap-2">
            <Button
              busy={wishlist.isPending}
              disabled={!deck.analysis.missingCount}
              onClick={() => wishlist.mutate(undefined)}
            >
              {m.decks_wishlist_missing()}
            </Button>
            <Link
              to="/decks/$deckId/edit"
              params={{ deckId }}
              className="inline-flex items-center rounded-lg border border-zinc-300 px-4 py-2 text-sm font-semibold hover:bg-zinc-50 dark:border-zinc-700 dark:hover:bg-zinc-800"
            >
              {m.decks_edit()}
            </Link>
            <Button
              variant="ghost"
              busy={remove.isPending}
              onClick={() => window.confirm(m.decks_delete_confirm({ name: deck.name })) && remove.mutate(deckId)}
            >
              {m.decks_delete()}
            </Button>
          </div>
        }
      >
        {deck.name}
      </PageTitle>
      <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_20rem]">
        <Card>
          {deck.cards.length === 0 ? (
            <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.decks_builder_empty()}</p>
          ) : (
            DECK_SECTIONS.map((section) => {
              const rows = deck.cards.filter((c) => c.section === section);
              if (!rows.length) return null;
              return (
                <section key={section} className="mb-4">
                  <h2 className="mb-2 text-sm font-semibold text-zinc-600 dark:text-zinc-400">
                    {sectionName(section)} ({rows.reduce((n, r) => n + r.count, 0)})
                  </h2>
                  <ul className="flex flex-col gap-1 text-sm">
                    {rows.map((c) => {
                      const own = ownedOf.get(c.itemId);
                      return (
                        <li key={c.itemId} className="flex items-center justify-between gap-3" data-testid="deck-card">
                          <Link
                            to="/items/$itemId"
                            params={{ itemId: c.itemId }}
                            className="min-w-0 truncate hover:underline"
                          >
                            {c.count} × {c.item?.name ?? c.itemId}
                          </Link>
                          <span
                            className={
                              own?.missing ? "text-red-700 dark:text-red-300" : "text-emerald-700 dark:text-emerald-400"
                            }
                          >
                            {own?.missing ? m.decks_card_missing({ count: own.missing }) : m.decks_card_owned()}
                          </span>
                        </li>
                      );
                    })}
                  </ul>
                </section>
              );
            })
          )}
        </Card>
        <AnalysisPanel analysis={deck.analysis} />
      </div>
    </div>
  );
}
