// "Upgrades": better copies for the pockets of binders that follow a collection, and copies
// that can fill an empty pocket; each can be swapped in or kept, all upgrades at once.
import { useQuery } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { Button, EmptyState, PageTitle, RetryError, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { CardPicture } from "@/components/card-picture";
import { m } from "@/paraglide/messages.js";
import { allocationQueryOptions, type Suggestion, useAllocation } from "./api";

const copyText = (c: Suggestion["better"]) =>
  c.grader ? `${c.grader} ${c.grade ?? ""}`.trim() : `${c.condition}${c.binderName ? ` · ${c.binderName}` : ""}`;

export function UpgradesPage() {
  const list = useQuery(allocationQueryOptions);
  const act = useAllocation({
    onSuccess: (r) => toast(m.upgrades_applied({ count: r.applied })),
    onError: () => toast(m.upgrades_error(), "error"),
  });
  const items = list.data?.items ?? [];
  const upgrades = items.filter((s) => s.kind === "upgrade");
  const fills = items.filter((s) => s.kind === "fill");
  return (
    <div className="flex flex-col gap-4">
      <PageTitle
        actions={
          upgrades.length ? (
            <Button busy={act.isPending} onClick={() => act.mutate({ action: "swap-all" })}>
              {m.upgrades_swap_all({ count: upgrades.length })}
            </Button>
          ) : null
        }
      >
        {m.title_upgrades()}
      </PageTitle>
      <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.upgrades_intro()}</p>
      {list.isPending ? (
        <Spinner label={m.upgrades_loading()} />
      ) : list.isError ? (
        <RetryError text={m.upgrades_error_load()} onRetry={list.refetch} busy={list.isFetching} />
      ) : items.length === 0 ? (
        <EmptyState title={m.upgrades_empty_title()} text={m.upgrades_empty_text()} />
      ) : (
        <>
          <SuggestionList title={m.upgrades_better({ count: upgrades.length })} items={upgrades} act={act} />
          {fills.length ? (
            <>
              <div className="flex flex-wrap items-center justify-between gap-2">
                <h2 className="font-semibold">{m.upgrades_fills({ count: fills.length })}</h2>
                <Button
                  variant="ghost"
                  busy={act.isPending}
                  onClick={() => act.mutate({ action: "dismiss", slotIds: fills.map((f) => f.slotId) })}
                >
                  {m.upgrades_dismiss_fills()}
                </Button>
              </div>
              <SuggestionList title={null} items={fills} act={act} />
            </>
          ) : null}
        </>
      )}
    </div>
  );
}

function SuggestionList({
  title,
  items,
  act,
}: {
  title: string | null;
  items: Suggestion[];
  act: ReturnType<typeof useAllocation>;
}) {
  if (!items.length) return null;
  return (
    <section className="flex flex-col gap-2">
      {title ? <h2 className="font-semibold">{title}</h2> : null}
      <ul className="flex flex-col gap-2">
        {items.map((s) => (
          <li
            key={s.id}
            className="flex flex-wrap items-center gap-3 rounded-2xl border border-zinc-200 bg-white p-3 dark:border-zinc-800 dark:bg-zinc-900"
          >
            <div className="w-12 shrink-0">
              <CardPicture item={s.item} decorative thumbnail />
            </div>
            <div className="flex min-w-0 flex-1 flex-col text-sm">
              <span className="truncate font-semibold">{s.item.name}</span>
              <span className="text-xs text-zinc-600 dark:text-zinc-400">
                <Link
                  to="/collections/$collectionId"
                  params={{ collectionId: s.collection.id }}
                  className="hover:underline"
                >
                  {s.collection.name}
                </Link>
                {" · "}
                <Link to="/binders/$binderId" params={{ binderId: s.binder.id }} className="hover:underline">
                  {s.binder.name}
                </Link>
              </span>
              <span className="text-xs">
                {s.current
                  ? m.upgrades_from_to({ from: copyText(s.current), to: copyText(s.better) })
                  : m.upgrades_fill_with({ copy: copyText(s.better) })}
              </span>
            </div>
            <div className="flex gap-2">
              <Button
                variant="secondary"
                disabled={act.isPending}
                onClick={() => act.mutate({ action: "keep", id: s.id })}
              >
                {m.upgrades_keep()}
              </Button>
              <Button disabled={act.isPending} onClick={() => act.mutate({ action: "swap", id: s.id })}>
                {s.current ? m.upgrades_swap() : m.upgrades_put_in()}
              </Button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}
