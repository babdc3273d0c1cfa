// One collection: its progress and value, status, the card list by tab, search and sort, and
// the dialogs that hand-pick cards, merge collections and split it into binders.
import { useQuery } from "@tanstack/react-query";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { COLLECTION_SORTS, type CollectionSort } from "@quorvel/domain";
import { Button, EmptyState, PageTitle, RetryError, Spinner } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { CardPicture } from "@/components/card-picture";
import { m } from "@/paraglide/messages.js";
import {
  type Collection,
  type CoverageCard,
  collectionQueryOptions,
  coverageQueryOptions,
  useDeleteCollection,
} from "./api";
import { Badge, CollectionDialog, ProgressBar, statusLabel, useOwnedValue } from "./collections-page";
import { HandPickDialog } from "./hand-pick-dialog";
import { MergeDialog } from "./merge-dialog";
import { type CollectionTab, DEFAULT_SORT, sortKey, visibleCards } from "./model";
import { SplitDialog } from "./split-dialog";
import { StatusField } from "./status-field";

const route = getRouteApi("/_authed/collections/$collectionId");

const SORT_LABELS: Record<CollectionSort, () => string> = {
  set: m.collections_sort_set,
  name: m.collections_sort_name,
  dex: m.collections_sort_dex,
  "price-desc": m.collections_sort_price_desc,
  "price-asc": m.collections_sort_price_asc,
  release: m.collections_sort_release,
  added: m.collections_sort_added,
};
const TABS: Array<[CollectionTab, () => string]> = [
  ["all", m.collections_tab_all],
  ["owned", m.collections_tab_owned],
  ["missing", m.collections_tab_missing],
  ["unassigned", m.collections_tab_unassigned],
  ["overlaps", m.collections_tab_overlaps],
  ["copies", m.collections_tab_copies],
];

type Dialog = "edit" | "pick" | "merge" | "split" | "delete" | null;

export function CollectionPage() {
  const { collectionId } = route.useParams();
  const search = route.useSearch();
  const navigate = useNavigate();
  const collection = useQuery(collectionQueryOptions(collectionId));
  const coverage = useQuery(coverageQueryOptions(collectionId));
  const [dialog, setDialog] = useState<Dialog>(null);

  if (collection.isPending) return <Spinner label={m.collections_loading()} />;
  if (collection.isError)
    return (
      <RetryError text={m.collections_error_load_one()} onRetry={collection.refetch} busy={collection.isFetching} />
    );
  const c = collection.data;
  const sort = (COLLECTION_SORTS as readonly string[]).includes(search.sort ?? "")
    ? (search.sort as CollectionSort)
    : DEFAULT_SORT;
  const chooseSort = (next: string) => {
    if (next === DEFAULT_SORT) localStorage.removeItem(sortKey(collectionId));
    else localStorage.setItem(sortKey(collectionId), next);
    void navigate({ to: ".", search: (s) => ({ ...s, sort: next === DEFAULT_SORT ? undefined : next }) });
  };
  return (
    <div className="flex flex-col gap-4">
      <PageTitle
        actions={
          <div className="flex flex-wrap gap-2">
            <Button variant="secondary" onClick={() => setDialog("pick")}>
              {m.collections_add_cards()}
            </Button>
            <Button variant="secondary" onClick={() => setDialog("edit")}>
              {m.collections_edit()}
            </Button>
            <Button variant="secondary" onClick={() => setDialog("merge")}>
              {m.collections_merge()}
            </Button>
            <Button variant="secondary" onClick={() => setDialog("split")}>
              {m.collections_split()}
            </Button>
            <Button variant="ghost" onClick={() => setDialog("delete")}>
              {m.collections_delete()}
            </Button>
          </div>
        }
      >
        {c.name}
      </PageTitle>
      <Summary collection={c} />
      <StatusField collection={c} />
      <nav
        aria-label={m.collections_tabs()}
        className="flex gap-1 overflow-x-auto border-b border-zinc-200 dark:border-zinc-800"
      >
        {TABS.map(([tab, label]) => (
          <Link
            key={tab}
            to="."
            search={(s) => ({ ...s, tab })}
            aria-current={search.tab === tab ? "page" : undefined}
            className={`-mb-px shrink-0 border-b-2 px-3 py-2 text-sm font-semibold ${search.tab === tab ? "border-amber-500" : "border-transparent text-zinc-600 dark:text-zinc-400"}`}
          >
            {label()}
          </Link>
        ))}
      </nav>
      <div className="flex flex-wrap items-end gap-3">
        <label className="flex min-w-0 flex-1 flex-col gap-1 text-sm font-medium">
          {m.collections_search()}
          <input
            type="search"
            value={search.q ?? ""}
            maxLength={100}
            onChange={(e) =>
              void navigate({ to: ".", search: (s) => ({ ...s, q: e.target.value || undefined }), replace: true })
            }
            className="rounded-lg border border-zinc-300 bg-white px-3 py-2 dark:border-zinc-700 dark:bg-zinc-900"
          />
        </label>
        <LabeledSelect id="collection-sort" label={m.collections_sort()} value={sort} onChange={chooseSort}>
          {COLLECTION_SORTS.map((s) => (
            <option key={s} value={s}>
              {SORT_LABELS[s]()}
            </option>
          ))}
        </LabeledSelect>
        <LabeledSelect
          id="collection-view"
          label={m.collections_view()}
          value={search.view === "list" ? "list" : "stacked"}
          onChange={(v) => void navigate({ to: ".", search: (s) => ({ ...s, view: v === "stacked" ? undefined : v }) })}
        >
          <option value="stacked">{m.collections_view_stacked()}</option>
          <option value="list">{m.collections_view_list()}</option>
        </LabeledSelect>
      </div>
      {coverage.isPending ? (
        <Spinner label={m.collections_loading_cards()} />
      ) : coverage.isError ? (
        <RetryError text={m.collections_error_cards()} onRetry={coverage.refetch} busy={coverage.isFetching} />
      ) : (
        <Cards
          cards={coverage.data.cards}
          tab={search.tab}
          q={search.q}
          sort={sort}
          list={search.view === "list"}
          binderList={
            search.tab === "unassigned"
              ? coverage.data.unassigned
              : search.tab === "overlaps"
                ? coverage.data.overlaps
                : null
          }
        />
      )}
      {dialog === "edit" ? <CollectionDialog collection={c} onClose={() => setDialog(null)} /> : null}
      {dialog === "pick" ? <HandPickDialog collection={c} onClose={() => setDialog(null)} /> : null}
      {dialog === "merge" ? <MergeDialog collection={c} onClose={() => setDialog(null)} /> : null}
      {dialog === "split" && coverage.data ? (
        <SplitDialog collection={c} coverage={coverage.data} onClose={() => setDialog(null)} />
      ) : null}
      {dialog === "delete" ? <DeleteDialog collection={c} onClose={() => setDialog(null)} /> : null}
    </div>
  );
}

function Summary({ collection: c }: { collection: Collection }) {
  const value = useOwnedValue(c.progress.valueOwnedUsd);
  return (
    <section className="flex flex-col gap-2 rounded-2xl border border-zinc-200 bg-white p-4 dark:border-zinc-800 dark:bg-zinc-900">
      <div className="flex flex-wrap items-center gap-2">
        <Badge>{statusLabel(c.status)}</Badge>
        {c.pinned ? <Badge>{m.collections_pinned()}</Badge> : null}
        <span className="text-sm tabular-nums">
          {m.collections_of({ owned: c.progress.owned, total: c.progress.total })}
        </span>
        <span className="ml-auto text-sm font-semibold tabular-nums">{m.collections_owned_value({ value })}</span>
      </div>
      <ProgressBar percent={c.progress.percent} label={m.collections_progress()} />
      <p className="text-xs text-zinc-600 dark:text-zinc-400">
        {m.collections_rule_cards({ count: c.ruleCount })}
        {c.includes.length ? ` ${m.collections_added_by_hand({ count: c.includes.length })}` : ""}
        {" · "}
        {m.collections_copies({ count: c.copyCount })}
      </p>
    </section>
  );
}

function Cards({
  cards,
  tab,
  q,
  sort,
  list,
  binderList,
}: {
  cards: CoverageCard[];
  tab: CollectionTab;
  q: string | undefined;
  sort: CollectionSort;
  list: boolean;
  binderList: { count: number; itemIds: string[] } | null;
}) {
  const shown = visibleCards(cards, tab, q, sort);
  const byId = new Map(cards.map((c) => [c.id, c]));
  return (
    <div className="flex flex-col gap-4">
      {binderList ? (
        <section className="rounded-2xl border border-amber-300 bg-amber-50 p-3 dark:border-amber-800 dark:bg-amber-950/40">
          <h2 className="font-semibold">
            {tab === "unassigned"
              ? m.collections_coverage_unassigned({ count: binderList.count })
              : m.collections_coverage_overlaps({ count: binderList.count })}
          </h2>
          <p className="mt-1 text-sm">
            {binderList.itemIds
              .slice(0, 30)
              .map((id) => byId.get(id)?.name ?? id)
              .join(", ")}
            {binderList.count > 30 ? " …" : ""}
          </p>
        </section>
      ) : null}
      {shown.length === 0 ? (
        <EmptyState title={m.collections_cards_none_title()} text={m.collections_cards_none_text()} />
      ) : list ? (
        <ul className="divide-y divide-zinc-200 dark:divide-zinc-800">
          {shown.map((card) => (
            <li key={card.id} className="flex items-center gap-3 py-2">
              <div className={`w-10 shrink-0 ${card.owned ? "" : "opacity-40 grayscale"}`}>
                <CardPicture item={cardItem(card)} decorative thumbnail />
              </div>
              <Link
                to="/items/$itemId"
                params={{ itemId: card.id }}
                className="min-w-0 flex-1 truncate hover:underline"
              >
                {card.name}
              </Link>
              <span className="text-xs text-zinc-600 dark:text-zinc-400">
                {card.setName} {card.number ?? ""}
              </span>
              <span className="w-20 text-right text-sm tabular-nums">
                {m.collections_card_owned({ owned: card.owned, wanted: card.wanted })}
              </span>
            </li>
          ))}
        </ul>
      ) : (
        <ul className="grid grid-cols-[repeat(auto-fill,minmax(7.5rem,1fr))] gap-3">
          {shown.map((card) => (
            <li key={card.id}>
              <Link
                to="/items/$itemId"
                params={{ itemId: card.id }}
                className="flex flex-col gap-1 focus-visible:outline-2 focus-visible:outline-amber-500"
              >
                <div className={card.owned ? "" : "opacity-40 grayscale"}>
                  <CardPicture item={cardItem(card)} />
                </div>
                <span className="truncate text-xs font-medium">{card.name}</span>
                <span className="text-[0.65rem] text-zinc-600 tabular-nums dark:text-zinc-400">
                  {tab === "copies"
                    ? m.collections_copies({ count: card.copies })
                    : m.collections_card_owned({ owned: card.owned, wanted: card.wanted })}
                </span>
              </Link>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

const cardItem = (card: CoverageCard) => ({
  kind: "card",
  name: card.name,
  setName: card.setName,
  number: card.number,
  pictures: card.picture ? { small: card.picture, large: card.picture } : null,
});

function DeleteDialog({ collection, onClose }: { collection: Collection; onClose: () => void }) {
  const navigate = useNavigate();
  const remove = useDeleteCollection(collection.id, {
    onSuccess: () => {
      toast(m.collections_deleted({ name: collection.name }));
      void navigate({ to: "/collections" });
    },
    onError: () => toast(m.collections_error_delete(), "error"),
  });
  return (
    <Modal
      open
      title={m.collections_delete_title({ name: collection.name })}
      description={m.collections_delete_text()}
      onClose={onClose}
    >
      <div className="flex justify-end gap-2">
        <Button variant="secondary" onClick={onClose}>
          {m.collections_cancel()}
        </Button>
        <Button variant="danger" busy={remove.isPending} onClick={() => remove.mutate()}>
          {m.collections_delete()}
        </Button>
      </div>
    </Modal>
  );
}
