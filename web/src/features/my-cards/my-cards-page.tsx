// "My cards": the user's copies grouped by card, narrowed by the filters in the address, with
// per-copy actions in the opened card and bulk actions on a selection.
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { Button, EmptyState, ErrorText, Field, LoadMoreButton, PageTitle, Spinner } from "@/components/ui";
import { GRADING_COMPANIES, type Rates } from "@quorvel/domain";
import { CardPicture } from "@/components/card-picture";
import { QuickCopyButtons } from "@/components/quick-copy-buttons";
import { LabeledSelect } from "@/components/ui/select-field";
import { metaQueryOptions } from "@/lib/meta";
import { m } from "@/paraglide/messages.js";
import {
  CARD_SORTS,
  cardSort,
  cardView,
  cardsQueryOptions,
  facetsQueryOptions,
  ownedFilter,
  useBulkCopiesMutation,
  type BulkAction,
  type Facet,
  type OwnedCard,
  type OwnedFilter,
} from "./api";
import { CardDialog } from "./card-dialog";
import { cardLanguageName, conditionName, graderName, rarityName, variantName } from "@/lib/catalogue-names";
import { sortName, usdValue } from "./format";
import { inputClass, useOwnCurrency } from "./offer-form";
import { copyFailure, doneWithUndo } from "./undo";
import { SEARCH_TEXT_MAX_LENGTH } from "@/lib/limits";
import { OFFER_LINES_MAX } from "./offer-form-model";

type Search = Record<string, unknown>;
const linkButton = "inline-flex items-center justify-center rounded-lg px-4 py-2 text-sm font-semibold";

const route = getRouteApi("/_authed/my-cards");

// The bulk changes that act at once; deleting asks first and has its own button.
const BULK_BUTTONS: ReadonlyArray<readonly [BulkAction, () => string]> = [
  ["trade", m.mycards_trade],
  ["untrade", m.mycards_untrade],
  ["unbind", m.mycards_bulk_unbind],
];

export function MyCardsPage() {
  const search = route.useSearch();
  const filter = ownedFilter(search);
  const sort = cardSort(search.sort);
  const view = cardView(search.view);
  const filtered = Object.keys(filter).length > 0;
  return (
    <div>
      <PageTitle
        actions={
          <div className="flex flex-wrap gap-2">
            <Link
              to="/board/bundles/new"
              className={`${linkButton} border border-zinc-300 bg-white hover:bg-zinc-50 dark:border-zinc-700 dark:bg-zinc-900 dark:hover:bg-zinc-800`}
            >
              {m.title_new_bundle()}
            </Link>
            <Link to="/cards" className={`${linkButton} bg-brand text-zinc-950 hover:bg-amber-400`}>
              {m.mycards_add_cards()}
            </Link>
          </div>
        }
      >
        {m.nav_my_cards()}
      </PageTitle>
      <Totals filter={filter} />
      <Filters key={JSON.stringify([filter, sort, view])} filter={filter} sort={sort} view={view} />
      {/* A new filter starts a new selection: copies picked under the old one may not be shown. */}
      <Results key={JSON.stringify([filter, sort])} filter={filter} sort={sort} view={view} filtered={filtered} />
    </div>
  );
}

function Totals({ filter }: { filter: OwnedFilter }) {
  const facets = useQuery(facetsQueryOptions(filter));
  const { data: meta } = useQuery(metaQueryOptions);
  const currency = useOwnCurrency();
  const t = facets.data?.totals;
  if (!t?.copies) return null;
  const rates = meta?.fx.perUsd ?? {};
  const value = usdValue(t.valueUsd, currency, rates);
  const paid = t.costUsd != null ? usdValue(t.costUsd, currency, rates) : null;
  return (
    <p className="-mt-3 mb-5 flex flex-wrap gap-x-4 gap-y-1 text-sm text-zinc-600 dark:text-zinc-400">
      <span>{m.mycards_total_cards({ count: String(t.items) })}</span>
      <span>{m.mycards_total_copies({ count: String(t.copies) })}</span>
      {t.forTrade ? <span>{m.mycards_for_trade_count({ count: String(t.forTrade) })}</span> : null}
      {value && t.valueUsd > 0 ? (
        <span className="font-semibold text-zinc-900 dark:text-zinc-100">
          {m.mycards_total_value({ amount: value })}
        </span>
      ) : null}
      {paid ? <span>{m.mycards_total_paid({ amount: paid })}</span> : null}
      <Gain usd={t.gainUsd ?? null} currency={currency} rates={rates} long />
    </p>
  );
}

/** The options of a filter, keeping the chosen value even when the facets no longer list it. */
function options(facets: Facet[] | undefined, chosen: string | undefined, name: (f: Facet) => string = (f) => f.value) {
  const list = [...(facets ?? [])];
  if (chosen && !list.some((f) => f.value === chosen)) list.unshift({ value: chosen, count: 0 });
  return list.map((f) => ({ value: f.value, label: f.count ? `${name(f)} (${f.count})` : name(f) }));
}

type FilterSelectProps = Omit<Parameters<typeof LabeledSelect>[0], "className" | "labelClassName" | "selectClassName">;

/** A filter's select, with the small grey label the filter row uses. */
function FilterSelect(props: FilterSelectProps) {
  return (
    <LabeledSelect
      {...props}
      // Each filter is as wide as its longest choice, so that no chosen value is cut short.
      className="flex min-w-36 max-w-full flex-auto flex-col gap-1"
      labelClassName="text-xs font-medium text-zinc-600 dark:text-zinc-400"
      selectClassName={inputClass}
    />
  );
}

function Filters({ filter, sort, view }: { filter: OwnedFilter; sort: string; view: "grid" | "list" }) {
  const navigate = useNavigate();
  const [q, setQ] = useState(filter.q ?? "");
  // Facets count within the other filters, so each list shows what the rest leaves over.
  const facets = useQuery(facetsQueryOptions(filter));
  // Built on the address as it is when the change is made, not as this render saw it: two
  // quick changes in a row must both stay.
  const go = (changes: Search) => {
    const merge = (prev: Search) => {
      const next: Search = { ...prev, ...changes };
      for (const [k, v] of Object.entries(next)) if (v === "" || v === undefined) delete next[k];
      return next;
    };
    void navigate({ to: "/my-cards", search: merge, replace: true });
  };
  const selects: Array<{ key: string; label: string; value?: string; items: Array<{ value: string; label: string }> }> =
    [
      {
        key: "set",
        label: m.mycards_filter_set(),
        value: filter.set,
        items: options(facets.data?.sets, filter.set, (f) => ("name" in f ? f.name : f.value)),
      },
      {
        key: "rarity",
        label: m.mycards_filter_rarity(),
        value: filter.rarity,
        items: options(facets.data?.rarities, filter.rarity, (f) => rarityName(f.value) ?? f.value),
      },
      {
        key: "condition",
        label: m.mycards_condition(),
        value: filter.condition,
        items: options(facets.data?.conditions, filter.condition, (f) => conditionName(f.value)),
      },
      {
        key: "lang",
        label: m.mycards_filter_language(),
        value: filter.lang,
        items: options(facets.data?.languages, filter.lang, (f) => cardLanguageName(f.value)),
      },
      {
        key: "variant",
        label: m.mycards_filter_variant(),
        value: filter.variant,
        items: options(facets.data?.variants, filter.variant, (f) => variantName(f.value)),
      },
      {
        key: "grader",
        label: m.mycards_filter_grader(),
        value: filter.grader,
        items: options(
          facets.data?.graders ?? GRADING_COMPANIES.map((g) => ({ value: g, count: 0 })),
          filter.grader,
          (f) => graderName(f.value),
        ),
      },
      {
        key: "graded",
        label: m.mycards_filter_graded(),
        value: filter.graded,
        items: [
          { value: "true", label: m.mycards_graded_yes() },
          { value: "false", label: m.mycards_graded_no() },
        ],
      },
      {
        key: "trade",
        label: m.mycards_filter_trade(),
        value: filter.trade,
        items: [
          { value: "true", label: m.mycards_trade_yes() },
          { value: "false", label: m.mycards_trade_no() },
        ],
      },
    ];
  const active = Object.keys(filter).length > 0;
  return (
    <div className="mb-6 flex flex-col gap-3">
      {/* biome-ignore lint/a11y/useSemanticElements: a form with the search role is the same landmark, and the search element is newer than the WebKitGTK the program runs on */}
      <form
        role="search"
        className="flex flex-wrap items-end gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          go({ q: q.trim() });
        }}
      >
        <Field
          id="mycards-q"
          label={m.mycards_search_label()}
          className="flex-1 basis-56"
          type="search"
          value={q}
          maxLength={SEARCH_TEXT_MAX_LENGTH}
          onChange={(e) => setQ(e.target.value)}
          placeholder={m.mycards_search_placeholder()}
        />
        <Button type="submit">{m.board_search_button()}</Button>
      </form>
      <div className="flex flex-wrap gap-3">
        {selects.map((s) => (
          <FilterSelect
            key={s.key}
            id={`mycards-${s.key}`}
            label={s.label}
            value={s.value ?? ""}
            onChange={(v) => go({ [s.key]: v })}
          >
            <option value="">{m.mycards_filter_any()}</option>
            {s.items.map((o) => (
              <option key={o.value} value={o.value}>
                {o.label}
              </option>
            ))}
          </FilterSelect>
        ))}
        <FilterSelect
          id="mycards-sort"
          label={m.mycards_sort()}
          value={sort}
          onChange={(v) => go({ sort: v === "added" ? "" : v })}
        >
          {CARD_SORTS.map((s) => (
            <option key={s} value={s}>
              {sortName(s)}
            </option>
          ))}
        </FilterSelect>
      </div>
      <div className="flex flex-wrap items-center justify-between gap-3">
        {active ? (
          <Button
            variant="ghost"
            className="px-2"
            onClick={() => void navigate({ to: "/my-cards", search: view === "list" ? { view } : {}, replace: true })}
          >
            {m.mycards_filter_clear()}
          </Button>
        ) : (
          <span />
        )}
        {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take */}
        <div
          role="group"
          aria-label={m.mycards_view()}
          className="inline-flex overflow-hidden rounded-lg border border-zinc-300 dark:border-zinc-700"
        >
          {(["grid", "list"] as const).map((v) => (
            <button
              key={v}
              type="button"
              aria-pressed={view === v}
              onClick={() => go({ view: v === "grid" ? "" : v })}
              className="px-3 py-1.5 text-sm font-medium aria-pressed:bg-zinc-900 aria-pressed:text-white dark:aria-pressed:bg-zinc-100 dark:aria-pressed:text-zinc-900"
            >
              {v === "grid" ? m.mycards_view_grid() : m.mycards_view_list()}
            </button>
          ))}
        </div>
      </div>
    </div>
  );
}

type Selection = { all: boolean; items: ReadonlySet<string> };

function Results({
  filter,
  sort,
  view,
  filtered,
}: {
  filter: OwnedFilter;
  sort: ReturnType<typeof cardSort>;
  view: "grid" | "list";
  filtered: boolean;
}) {
  const query = useInfiniteQuery(cardsQueryOptions(filter, sort));
  const facets = useQuery(facetsQueryOptions(filter));
  const { data: meta } = useQuery(metaQueryOptions);
  const currency = useOwnCurrency();
  const [open, setOpen] = useState<string | null>(null);
  const [selection, setSelection] = useState<Selection>({ all: false, items: new Set() });

  if (query.isPending)
    return (
      <div className="py-12 text-center">
        <Spinner label={m.loading()} />
      </div>
    );
  if (query.isError && !query.data) {
    return (
      <div className="flex flex-col items-start gap-3">
        <ErrorText>{m.mycards_list_error()}</ErrorText>
        <Button variant="secondary" busy={query.isFetching} onClick={() => query.refetch()}>
          {m.error_retry()}
        </Button>
      </div>
    );
  }
  const cards = query.data?.pages.flatMap((p) => p.items) ?? [];
  if (!cards.length) {
    return filtered ? (
      <EmptyState title={m.mycards_no_match_title()} text={m.mycards_no_match_text()} />
    ) : (
      <EmptyState
        title={m.mycards_empty_title()}
        text={m.mycards_empty_text()}
        action={
          <Link to="/cards" className={`${linkButton} bg-brand text-zinc-950 hover:bg-amber-400`}>
            {m.nav_cards()}
          </Link>
        }
      />
    );
  }
  const rates = meta?.fx.perUsd ?? {};
  const isSelected = (id: string) => selection.all || selection.items.has(id);
  const toggle = (id: string) => {
    if (selection.all) {
      // Leaving "all matching" by unticking one card keeps every other shown card ticked.
      const items = new Set(cards.map((c) => c.item.id));
      items.delete(id);
      return setSelection({ all: false, items });
    }
    const items = new Set(selection.items);
    if (items.has(id)) items.delete(id);
    else items.add(id);
    setSelection({ all: false, items });
  };
  const openCard = cards.find((c) => c.item.id === open) ?? null;
  const count = selection.all ? (facets.data?.totals.items ?? cards.length) : selection.items.size;

  return (
    <div className="flex flex-col gap-6">
      {count > 0 ? (
        <SelectionBar
          filter={filter}
          selection={selection}
          cards={cards}
          count={count}
          total={facets.data?.totals.items ?? cards.length}
          onAll={() => setSelection({ all: true, items: new Set() })}
          onClear={() => setSelection({ all: false, items: new Set() })}
        />
      ) : null}
      {view === "grid" ? (
        <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-4 xl:grid-cols-5">
          {cards.map((card) => (
            <CardTile
              key={card.item.id}
              card={card}
              value={usdValue(card.valueUsd, currency, rates)}
              gain={<Gain usd={card.gainUsd ?? null} currency={currency} rates={rates} />}
              selected={isSelected(card.item.id)}
              onToggle={() => toggle(card.item.id)}
              onOpen={() => setOpen(card.item.id)}
            />
          ))}
        </ul>
      ) : (
        <ul className="divide-y divide-zinc-200 overflow-hidden rounded-2xl border border-zinc-200 bg-white dark:divide-zinc-800 dark:border-zinc-800 dark:bg-zinc-900">
          {cards.map((card) => (
            <CardRow
              key={card.item.id}
              card={card}
              value={usdValue(card.valueUsd, currency, rates)}
              gain={<Gain usd={card.gainUsd ?? null} currency={currency} rates={rates} />}
              selected={isSelected(card.item.id)}
              onToggle={() => toggle(card.item.id)}
              onOpen={() => setOpen(card.item.id)}
            />
          ))}
        </ul>
      )}
      {query.isError ? <ErrorText>{m.mycards_list_error()}</ErrorText> : null}
      <LoadMoreButton query={query}>{m.board_load_more()}</LoadMoreButton>
      <CardDialog card={openCard} onClose={() => setOpen(null)} />
    </div>
  );
}

type CardProps = {
  card: OwnedCard;
  value: string | null;
  /** The gain or loss against what was paid, where a price paid is known. */
  gain: React.ReactNode;
  selected: boolean;
  onToggle: () => void;
  onOpen: () => void;
};

/** A gain in green with "+", a loss in red with "−"; nothing while no price paid is known. */
function Gain({
  usd,
  currency,
  rates,
  long = false,
}: {
  usd: number | null;
  currency: string;
  rates: Rates;
  long?: boolean;
}) {
  if (usd === null) return null;
  const amount = usdValue(Math.abs(usd), currency, rates);
  if (!amount) return null;
  const loss = usd < 0;
  const text = long
    ? loss
      ? m.mycards_total_loss({ amount })
      : m.mycards_total_gain({ amount })
    : `${loss ? "−" : "+"}${amount}`;
  return (
    <span
      title={loss ? m.mycards_loss_hint({ amount }) : m.mycards_gain_hint({ amount })}
      className={`tabular-nums ${loss ? "text-red-700 dark:text-red-400" : "text-emerald-700 dark:text-emerald-400"}`}
    >
      {text}
    </span>
  );
}

function SelectBox({
  card,
  selected,
  onToggle,
  className = "",
}: Pick<CardProps, "card" | "selected" | "onToggle"> & { className?: string }) {
  return (
    <input
      type="checkbox"
      checked={selected}
      onChange={onToggle}
      aria-label={m.mycards_select_card({ name: card.item.name })}
      className={`size-5 cursor-pointer accent-amber-500 ${className}`}
    />
  );
}

function CardTile({ card, value, gain, selected, onToggle, onOpen }: CardProps) {
  return (
    <li
      className={`relative flex flex-col gap-2 rounded-2xl border bg-white p-3 shadow-sm dark:bg-zinc-900 ${selected ? "border-amber-500 ring-2 ring-amber-400/60" : "border-zinc-200 dark:border-zinc-800"}`}
    >
      <SelectBox card={card} selected={selected} onToggle={onToggle} className="absolute left-2 top-2 z-10" />
      <button
        type="button"
        onClick={onOpen}
        className="group flex flex-1 flex-col gap-2 rounded-lg text-left focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500"
      >
        <div className="relative mx-auto w-3/4 max-w-40">
          <CardPicture item={card.item} decorative />
          <span className="absolute right-1 top-1 rounded-full bg-zinc-950/80 px-2 py-0.5 text-xs font-bold text-white">
            ×{card.quantity}
          </span>
          {card.gradedQuantity ? <GradedBadge className="absolute bottom-1 left-1" /> : null}
        </div>
        <span className="line-clamp-2 font-semibold group-hover:underline">{card.item.name}</span>
        <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">
          {card.item.setName}
          {card.item.number ? ` · #${card.item.number}` : ""}
        </span>
        <span className="mt-auto flex flex-wrap items-baseline justify-between gap-1 text-xs">
          {card.tradeQuantity ? (
            <span className="rounded-full bg-emerald-100 px-2 py-0.5 font-semibold text-emerald-900 dark:bg-emerald-400/15 dark:text-emerald-200">
              {m.mycards_for_trade_count({ count: String(card.tradeQuantity) })}
            </span>
          ) : (
            <span />
          )}
          <span className="flex flex-col items-end">
            {value ? <span className="font-semibold tabular-nums">{value}</span> : null}
            {gain}
          </span>
        </span>
      </button>
      <QuickCopyButtons
        itemId={card.item.id}
        name={card.item.name}
        variant={card.variants[0]}
        className="justify-end"
      />
    </li>
  );
}

/** Marks a card of which at least one copy is in a grader's slab. */
function GradedBadge({ className = "" }: { className?: string }) {
  return (
    <span
      className={`rounded-full bg-sky-700 px-2 py-0.5 text-xs font-bold text-white dark:bg-sky-300 dark:text-sky-950 ${className}`}
    >
      {m.copy_graded_badge()}
    </span>
  );
}

function CardRow({ card, value, gain, selected, onToggle, onOpen }: CardProps) {
  return (
    <li className={`flex items-center gap-3 px-3 py-2 ${selected ? "bg-amber-50 dark:bg-amber-400/10" : ""}`}>
      <SelectBox card={card} selected={selected} onToggle={onToggle} />
      <button
        type="button"
        onClick={onOpen}
        className="group flex min-w-0 flex-1 items-center gap-3 rounded-lg text-left focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500"
      >
        <div className="w-10 shrink-0">
          <CardPicture item={card.item} decorative thumbnail />
        </div>
        <span className="flex min-w-0 flex-1 flex-col">
          <span className="flex min-w-0 items-center gap-2">
            <span className="truncate font-semibold group-hover:underline">{card.item.name}</span>
            {card.gradedQuantity ? <GradedBadge className="shrink-0" /> : null}
          </span>
          <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">
            {card.item.setName}
            {card.item.number ? ` · #${card.item.number}` : ""} · {card.variants.map(variantName).join(", ")}
          </span>
        </span>
        {card.tradeQuantity ? (
          <span className="hidden rounded-full bg-emerald-100 px-2 py-0.5 text-xs font-semibold text-emerald-900 sm:inline dark:bg-emerald-400/15 dark:text-emerald-200">
            {m.mycards_for_trade_count({ count: String(card.tradeQuantity) })}
          </span>
        ) : null}
        <span className="flex w-24 shrink-0 flex-col items-end text-sm tabular-nums">
          <span>{value ?? "—"}</span>
          <span className="text-xs">{gain}</span>
        </span>
        <span className="w-10 shrink-0 text-right font-bold tabular-nums">×{card.quantity}</span>
      </button>
    </li>
  );
}

function SelectionBar({
  filter,
  selection,
  count,
  total,
  cards,
  onAll,
  onClear,
}: {
  filter: OwnedFilter;
  selection: Selection;
  count: number;
  total: number;
  cards: OwnedCard[];
  onAll: () => void;
  onClear: () => void;
}) {
  const queryClient = useQueryClient();
  const navigate = useNavigate();
  // A bundle holds only so many lines, so it starts from the picked cards that are shown.
  const bundleCards = (selection.all ? cards : cards.filter((c) => selection.items.has(c.item.id))).slice(
    0,
    OFFER_LINES_MAX,
  );
  const [confirming, setConfirming] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const bulk = useBulkCopiesMutation(filter, selection, {
    onMutate: () => setError(null),
    onSuccess: ({ action, result }) => {
      setConfirming(false);
      const n = String(result.count);
      const text = {
        trade: m.mycards_bulk_done_trade,
        untrade: m.mycards_bulk_done_untrade,
        unbind: m.mycards_bulk_done_unbind,
        delete: m.mycards_bulk_done_delete,
      }[action]({ count: n });
      doneWithUndo(queryClient, text, { batchId: result.batchId || undefined, bulk: true });
      onClear();
    },
    onError: (e) => setError(copyFailure(e)),
  });
  return (
    <section
      aria-label={m.mycards_selection()}
      className="sticky top-16 z-20 flex flex-col gap-3 rounded-2xl border border-amber-300 bg-amber-50 p-3 shadow-sm dark:border-amber-400/40 dark:bg-zinc-900"
    >
      <div className="flex flex-wrap items-center gap-2">
        <p className="mr-auto text-sm font-semibold" aria-live="polite">
          {m.mycards_selected({ count: String(count) })}
        </p>
        {!selection.all && count < total ? (
          <Button variant="ghost" className="px-2" onClick={onAll}>
            {m.mycards_select_all({ count: String(total) })}
          </Button>
        ) : null}
        <Button variant="ghost" className="px-2" onClick={onClear}>
          {m.mycards_select_none()}
        </Button>
      </div>
      <div className="flex flex-wrap gap-2">
        {BULK_BUTTONS.map(([action, label]) => (
          <Button
            key={action}
            variant="secondary"
            disabled={bulk.isPending}
            busy={bulk.isPending && bulk.variables === action}
            onClick={() => bulk.mutate(action)}
          >
            {label()}
          </Button>
        ))}
        <Button
          variant="secondary"
          disabled={bulk.isPending || !bundleCards.length}
          onClick={() => void navigate({ to: "/board/bundles/new", state: (prev) => ({ ...prev, bundleCards }) })}
        >
          {m.mycards_bulk_bundle()}
        </Button>
        <Button variant="danger" disabled={bulk.isPending} onClick={() => setConfirming(true)}>
          {m.mycards_delete()}
        </Button>
      </div>
      {bulk.isPending ? (
        <p role="status" className="text-sm">
          {m.mycards_bulk_working()}
        </p>
      ) : null}
      {confirming ? (
        <div
          role="alertdialog"
          aria-label={m.mycards_bulk_confirm_delete({ count: String(count) })}
          className="flex flex-wrap items-center gap-3 rounded-lg bg-red-50 p-3 text-sm text-red-900 dark:bg-red-950 dark:text-red-100"
        >
          <p className="flex-1 basis-48">{m.mycards_bulk_confirm_delete({ count: String(count) })}</p>
          <Button variant="secondary" onClick={() => setConfirming(false)}>
            {m.mycards_cancel()}
          </Button>
          <Button
            variant="danger"
            busy={bulk.isPending && bulk.variables === "delete"}
            onClick={() => bulk.mutate("delete")}
          >
            {m.mycards_delete()}
          </Button>
        </div>
      ) : null}
      {error ? <ErrorText>{error}</ErrorText> : null}
    </section>
  );
}
