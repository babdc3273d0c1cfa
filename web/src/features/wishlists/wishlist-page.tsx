// One wishlist: its cards with priorities, target prices and alerts, adding from a search,
// its sharing state, and the board offers that sell what it asks for.
import { useState } from "react";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, EmptyState, ErrorText, Field, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { toast } from "@/components/ui/toast";
import { PriceTag, useMoney, variantName } from "@/features/catalog";
import { formatMoney } from "@/lib/money";
import { WISHLIST_LIMITS, WISHLIST_PRIORITIES, type WishlistPriority } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";
import {
  boardMatchesQueryOptions,
  useAddWishes,
  useDeleteWishlist,
  useEditWish,
  useEditWishlist,
  useRemoveAcquired,
  useRemoveWishes,
  useSwitchAlerts,
  wishlistQueryOptions,
  wishSearchQueryOptions,
  type WishlistDetail,
  type WishRow,
} from "./api";
import { priorityName, visibilityName } from "./format";

const route = getRouteApi("/wishlists/$wishlistId");
const tabClass = (on: boolean) =>
  `-mb-px border-b-2 px-4 py-2 text-sm font-semibold ${on ? "border-amber-500 text-zinc-950 dark:text-white" : "border-transparent text-zinc-600 hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-white"}`;

export function WishlistPage() {
  const { wishlistId } = route.useParams();
  const search = route.useSearch();
  const query = useQuery(wishlistQueryOptions(wishlistId));
  if (query.isPending) return <PageSpinner />;
  if (query.isError && !query.data)
    return <RetryError text={m.wishlists_load_failed()} onRetry={query.refetch} busy={query.isFetching} />;
  const list = query.data;
  const onlyAlerts = search.alerts !== undefined;
  return (
    <div className="flex flex-col gap-6">
      <PageTitle actions={<ListActions list={list} />}>{list.name}</PageTitle>
      <nav aria-label={m.wishlists_tabs_label()} className="flex gap-1 border-b border-zinc-200 dark:border-zinc-800">
        <Link
          to="/wishlists/$wishlistId"
          params={{ wishlistId }}
          search={{}}
          className={tabClass(!search.tab && !onlyAlerts)}
        >
          {m.wishlists_tab_cards({ count: list.itemCount })}
        </Link>
        <Link
          to="/wishlists/$wishlistId"
          params={{ wishlistId }}
          search={{ alerts: 1 }}
          className={tabClass(onlyAlerts && !search.tab)}
        >
          {m.wishlists_tab_alerts({ count: list.alertCount })}
        </Link>
        <Link
          to="/wishlists/$wishlistId"
          params={{ wishlistId }}
          search={{ tab: "matches" }}
          className={tabClass(search.tab === "matches")}
        >
          {m.wishlists_tab_matches()}
        </Link>
      </nav>
      {search.tab === "matches" ? (
        <BoardMatchList wishlistId={wishlistId} />
      ) : (
        <>
          {onlyAlerts ? <AlertSwitch wishlistId={wishlistId} /> : <AddFromSearch wishlistId={wishlistId} />}
          <WishRows
            list={list}
            rows={onlyAlerts ? list.items.filter((r) => r.targetPrice !== null) : list.items}
            layout={search.layout ?? "list"}
          />
        </>
      )}
    </div>
  );
}

function ListActions({ list }: { list: WishlistDetail }) {
  const navigate = useNavigate();
  const edit = useEditWishlist(list.id, { onError: () => toast(m.wishlists_save_failed(), "error") });
  const acquired = useRemoveAcquired(list.id, {
    onSuccess: ({ removed }) => toast(m.wishlists_acquired_removed({ count: removed })),
    onError: () => toast(m.wishlists_save_failed(), "error"),
  });
  const remove = useDeleteWishlist({
    onSuccess: () => {
      toast(m.wishlists_deleted({ name: list.name }));
      void navigate({ to: "/wishlists" });
    },
    onError: () => toast(m.wishlists_delete_failed(), "error"),
  });
  return (
    <div className="flex flex-wrap items-end gap-2">
      <LabeledSelect
        id="wishlist-visibility"
        label={m.wishlists_sharing_label()}
        value={list.visibility}
        onChange={(v) => edit.mutate({ visibility: v as "private" | "friends" | "public" })}
      >
        {(["private", "friends", "public"] as const).map((v) => (
          <option key={v} value={v}>
            {visibilityName(v)}
          </option>
        ))}
      </LabeledSelect>
      <Button variant="secondary" busy={acquired.isPending} onClick={() => acquired.mutate()}>
        {m.wishlists_remove_acquired()}
      </Button>
      <Button
        variant="ghost"
        busy={remove.isPending}
        onClick={() => window.confirm(m.wishlists_delete_confirm({ name: list.name })) && remove.mutate(list.id)}
      >
        {m.wishlists_delete()}
      </Button>
    </div>
  );
}

function AddFromSearch({ wishlistId }: { wishlistId: string }) {
  const [q, setQ] = useState("");
  const results = useQuery(wishSearchQueryOptions(q.trim()));
  const add = useAddWishes(wishlistId, {
    onSuccess: (answer) =>
      toast(
        answer.added.length
          ? m.wishlists_added({ name: answer.added[0]?.item?.name ?? "" })
          : m.wishlists_already_on_list(),
      ),
    onError: (e) =>
      toast(
        "code" in e && e.code === "too_many_wishlist_items" ? m.wishlists_too_many_items() : m.wishlists_add_failed(),
        "error",
      ),
  });
  return (
    <Card>
      <Field
        id="wishlist-search"
        type="search"
        label={m.wishlists_search_label()}
        placeholder={m.wishlists_search_placeholder()}
        value={q}
        maxLength={80}
        onChange={(e) => setQ(e.target.value)}
      />
      {results.data?.length ? (
        <ul className="mt-3 flex flex-col divide-y divide-zinc-200 dark:divide-zinc-800">
          {results.data.map((item) => (
            <li key={item.id} className="flex items-center justify-between gap-3 py-2">
              <span className="min-w-0">
                <span className="block truncate text-sm font-semibold">{item.name}</span>
                <span className="block truncate text-xs text-zinc-600 dark:text-zinc-400">
                  {[item.setName, item.number ? `#${item.number}` : null].filter(Boolean).join(" · ")}
                </span>
              </span>
              <Button
                variant="secondary"
                onClick={() => add.mutate([{ itemId: item.id }])}
                aria-label={m.wishlists_add_named({ name: item.name })}
              >
                {m.wishlists_add()}
              </Button>
            </li>
          ))}
        </ul>
      ) : q.trim().length >= 2 && results.isSuccess ? (
        <p className="mt-3 text-sm text-zinc-600 dark:text-zinc-400">{m.wishlists_search_none()}</p>
      ) : null}
    </Card>
  );
}

function AlertSwitch({ wishlistId }: { wishlistId: string }) {
  const switchAlerts = useSwitchAlerts(wishlistId, {
    onSuccess: (_answer, enabled) =>
      toast(enabled ? m.wishlists_alerts_switched_on() : m.wishlists_alerts_switched_off()),
    onError: () => toast(m.wishlists_save_failed(), "error"),
  });
  return (
    <Card className="flex flex-wrap items-center justify-between gap-3">
      <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.wishlists_alerts_text()}</p>
      <div className="flex gap-2">
        <Button variant="secondary" onClick={() => switchAlerts.mutate(true)}>
          {m.wishlists_alerts_on()}
        </Button>
        <Button variant="ghost" onClick={() => switchAlerts.mutate(false)}>
          {m.wishlists_alerts_off()}
        </Button>
      </div>
    </Card>
  );
}

function WishRows({ list, rows, layout }: { list: WishlistDetail; rows: WishRow[]; layout: "grid" | "list" }) {
  if (!rows.length) return <EmptyState title={m.wishlists_list_empty_title()} text={m.wishlists_list_empty_text()} />;
  return (
    <ul className={layout === "grid" ? "grid gap-3 sm:grid-cols-2 xl:grid-cols-3" : "flex flex-col gap-3"}>
      {rows.map((row) => (
        <WishRowItem key={row.id} wishlistId={list.id} row={row} />
      ))}
    </ul>
  );
}

function WishRowItem({ wishlistId, row }: { wishlistId: string; row: WishRow }) {
  const { currency } = useMoney();
  const [target, setTarget] = useState(row.targetPrice === null ? "" : String(row.targetPrice));
  const [error, setError] = useState<string | null>(null);
  const edit = useEditWish(wishlistId, {
    onMutate: () => setError(null),
    onError: () => setError(m.wishlists_save_failed()),
  });
  const remove = useRemoveWishes(wishlistId, { onError: () => toast(m.wishlists_save_failed(), "error") });
  const name = row.item?.name ?? row.itemId;
  const saveTarget = () => {
    const text = target.trim().replace(",", ".");
    if (!text) {
      if (row.targetPrice !== null) edit.mutate({ id: row.id, patch: { targetPrice: null } });
      return;
    }
    const value = Number(text);
    if (!Number.isFinite(value) || value <= 0 || value > WISHLIST_LIMITS.targetPriceMax) {
      setError(m.wishlists_target_invalid());
      return;
    }
    if (value !== row.targetPrice || (row.currency ?? currency) !== currency)
      edit.mutate({ id: row.id, patch: { targetPrice: value, currency } });
  };
  return (
    <li data-testid="wish-row">
      <Card className="flex flex-col gap-3 !p-4">
        <div className="flex items-start justify-between gap-3">
          <div className="min-w-0">
            <Link
              to="/items/$itemId"
              params={{ itemId: row.itemId }}
              className="block truncate font-semibold hover:underline"
            >
              {name}
            </Link>
            <p className="truncate text-xs text-zinc-600 dark:text-zinc-400">
              {[
                row.item?.setName,
                row.item?.number ? `#${row.item.number}` : null,
                row.variant ? variantName(row.variant) : null,
              ]
                .filter(Boolean)
                .join(" · ")}
            </p>
            <p className="text-xs text-zinc-600 dark:text-zinc-400">
              {m.wishlists_owned_of({ owned: row.owned, wanted: row.quantity })}
            </p>
          </div>
          <PriceTag price={row.item?.price ?? null} className="text-sm font-bold" />
        </div>
        <div className="flex flex-wrap items-end gap-3">
          <LabeledSelect
            id={`priority-${row.id}`}
            label={m.wishlists_priority_label()}
            value={row.priority}
            onChange={(v) => edit.mutate({ id: row.id, patch: { priority: v as WishlistPriority } })}
          >
            {WISHLIST_PRIORITIES.map((p) => (
              <option key={p} value={p}>
                {priorityName(p)}
              </option>
            ))}
          </LabeledSelect>
          <Field
            id={`target-${row.id}`}
            label={m.wishlists_target_label({ currency })}
            inputMode="decimal"
            className="w-36"
            value={target}
            onChange={(e) => setTarget(e.target.value)}
            onBlur={saveTarget}
            onKeyDown={(e) => e.key === "Enter" && saveTarget()}
          />
          <Button
            variant="ghost"
            onClick={() => remove.mutate([row.id])}
            aria-label={m.wishlists_remove_named({ name })}
          >
            {m.wishlists_remove()}
          </Button>
        </div>
        {row.targetPrice !== null ? (
          <p className="text-xs text-zinc-600 dark:text-zinc-400" data-testid="wish-alert">
            {row.alertState === "below"
              ? m.wishlists_alert_reached({ price: formatMoney(row.targetPrice, row.currency ?? currency) })
              : m.wishlists_alert_waiting({ price: formatMoney(row.targetPrice, row.currency ?? currency) })}
          </p>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
      </Card>
    </li>
  );
}

function BoardMatchList({ wishlistId }: { wishlistId: string }) {
  const query = useQuery(boardMatchesQueryOptions(wishlistId));
  if (query.isPending) return <PageSpinner />;
  if (query.isError && !query.data)
    return <RetryError text={m.wishlists_matches_failed()} onRetry={query.refetch} busy={query.isFetching} />;
  if (!query.data.items.length)
    return <EmptyState title={m.wishlists_matches_empty_title()} text={m.wishlists_matches_empty_text()} />;
  return (
    <ul className="flex flex-col gap-3">
      {query.data.items.map((match) => (
        <li key={match.offerId} data-testid="board-match">
          <Link
            to="/board/offers/$offerId"
            params={{ offerId: match.offerId }}
            search={{}}
            className="flex flex-wrap items-center justify-between gap-3 rounded-2xl border border-zinc-200 bg-white p-4 hover:border-amber-400 dark:border-zinc-800 dark:bg-zinc-900"
          >
            <span className="min-w-0">
              <span className="block truncate font-semibold">{match.title}</span>
              <span className="block text-xs text-zinc-600 dark:text-zinc-400">
                {m.wishlists_match_seller({ name: match.seller.username ?? match.seller.name })} ·{" "}
                {m.wishlists_match_lines({ count: match.lines.length })}
              </span>
            </span>
            <span className="font-bold tabular-nums">{formatMoney(match.amount, match.currency)}</span>
          </Link>
        </li>
      ))}
    </ul>
  );
}
