// "Sell your extras": copies beyond what decks and wishlists need, to sell (wts) or trade
// (wtt), and the cards still missing to look for (wtb), optionally for one wishlist.
import { useState } from "react";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, EmptyState, ErrorText, Field, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { toast } from "@/components/ui/toast";
import { PriceTag, useMoney } from "@/features/catalog";
import { wishlistsQueryOptions } from "@/features/wishlists/api";
import { formatMoney } from "@/lib/money";
import { EXTRAS_LIMITS } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";
import {
  extrasQueryOptions,
  useDismissExtra,
  useExtrasSettings,
  useSellExtra,
  type ExtraRow,
  type Extras,
  type ExtrasKind,
} from "./api";

const route = getRouteApi("/_authed/extras");
const KEEP_CHOICES = [0, 1, 2, 3, 4].filter((n) => n <= EXTRAS_LIMITS.keepMax);
const KINDS: Array<{ kind: ExtrasKind; label: () => string }> = [
  { kind: "wts", label: () => m.extras_kind_wts() },
  { kind: "wtt", label: () => m.extras_kind_wtt() },
  { kind: "wtb", label: () => m.extras_kind_wtb() },
];

export function ExtrasPage() {
  const search = route.useSearch();
  const kind = search.kind ?? "wts";
  const wishlistId = kind === "wtb" ? search.wishlistId : undefined;
  const query = useQuery(extrasQueryOptions(kind, wishlistId));
  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.title_extras()}</PageTitle>
      <p className="-mt-4 text-sm text-zinc-600 dark:text-zinc-400">{m.settings_extras_how()}</p>
      <nav aria-label={m.extras_tabs_label()} className="flex gap-1 border-b border-zinc-200 dark:border-zinc-800">
        {KINDS.map((k) => (
          <Link
            key={k.kind}
            to="/extras"
            search={{ kind: k.kind }}
            aria-current={k.kind === kind ? "page" : undefined}
            className={`-mb-px border-b-2 px-4 py-2 text-sm font-semibold ${k.kind === kind ? "border-amber-500 text-zinc-950 dark:text-white" : "border-transparent text-zinc-600 hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-white"}`}
          >
            {k.label()}
          </Link>
        ))}
      </nav>
      {kind === "wtb" ? <WishlistFilter wishlistId={wishlistId} /> : null}
      {query.isPending ? (
        <PageSpinner />
      ) : query.isError && !query.data ? (
        <RetryError text={m.extras_load_failed()} onRetry={query.refetch} busy={query.isFetching} />
      ) : (
        <>
          {kind !== "wtb" ? <SettingsCard extras={query.data} /> : null}
          <Summary extras={query.data} />
          {query.data.items.length ? (
            <ul className="flex flex-col gap-3">
              {query.data.items.map((row) => (
                <ExtraItem key={row.itemId} row={row} kind={kind} />
              ))}
            </ul>
          ) : (
            <EmptyState
              title={kind === "wtb" ? m.extras_wtb_empty_title() : m.extras_empty_title()}
              text={kind === "wtb" ? m.extras_wtb_empty_text() : m.extras_empty_text()}
            />
          )}
        </>
      )}
    </div>
  );
}

function WishlistFilter({ wishlistId }: { wishlistId?: string }) {
  const navigate = useNavigate();
  const lists = useQuery(wishlistsQueryOptions);
  return (
    <LabeledSelect
      id="extras-wishlist"
      label={m.extras_wishlist_label()}
      value={wishlistId ?? ""}
      onChange={(v) => void navigate({ to: "/extras", search: { kind: "wtb", wishlistId: v || undefined } })}
      className="flex max-w-xs flex-col gap-1"
    >
      <option value="">{m.extras_wishlist_all()}</option>
      {lists.data?.items.map((l) => (
        <option key={l.id} value={l.id}>
          {l.name}
        </option>
      ))}
    </LabeledSelect>
  );
}

function Summary({ extras }: { extras: Extras }) {
  const { currency, rates } = useMoney();
  const rate = rates[currency];
  const value = rate ? formatMoney(extras.totalValueUsd * rate, currency) : formatMoney(extras.totalValueUsd, "USD");
  return (
    <p className="text-sm font-semibold" data-testid="extras-summary">
      {extras.kind === "wtb"
        ? m.extras_wtb_summary({ count: extras.totalQuantity })
        : m.extras_summary({ count: extras.totalQuantity, value })}
    </p>
  );
}

function SettingsCard({ extras }: { extras: Extras }) {
  const save = useExtrasSettings({ onError: () => toast(m.extras_settings_failed(), "error") });
  return (
    <Card className="flex flex-wrap items-end gap-4 !p-4">
      <LabeledSelect
        id="extras-keep"
        label={m.extras_keep_label()}
        value={String(extras.settings.keep)}
        onChange={(v) => save.mutate({ keep: Number(v) })}
      >
        {KEEP_CHOICES.map((n) => (
          <option key={n} value={n}>
            {n}
          </option>
        ))}
      </LabeledSelect>
      <label className="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={extras.settings.includeGraded}
          onChange={(e) => save.mutate({ includeGraded: e.target.checked })}
        />
        {m.extras_include_graded()}
      </label>
    </Card>
  );
}

function ExtraItem({ row, kind }: { row: ExtraRow; kind: ExtrasKind }) {
  const [selling, setSelling] = useState(false);
  const dismiss = useDismissExtra({
    onSuccess: () => toast(m.extras_dismissed({ name: row.item?.name ?? row.itemId })),
    onError: () => toast(m.extras_dismiss_failed(), "error"),
  });
  const name = row.item?.name ?? row.itemId;
  return (
    <li data-testid="extra-row">
      <Card className="flex flex-col gap-3 !p-4">
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="min-w-0">
            <Link
              to="/items/$itemId"
              params={{ itemId: row.itemId }}
              className="block truncate font-semibold hover:underline"
            >
              {name}
            </Link>
            <p className="text-xs text-zinc-600 dark:text-zinc-400">
              {[row.item?.setName, row.item?.number ? `#${row.item.number}` : null].filter(Boolean).join(" · ")}
            </p>
            <p className="text-sm">
              {kind === "wtb"
                ? m.extras_row_missing({ count: row.quantity, owned: row.owned })
                : m.extras_row_extra({ count: row.quantity, owned: row.owned, needed: row.needed })}
            </p>
          </div>
          <PriceTag price={row.item?.price ?? null} className="text-sm font-bold" />
        </div>
        {kind !== "wtb" ? (
          <div className="flex flex-wrap gap-2">
            <Button variant="secondary" onClick={() => setSelling((s) => !s)} aria-expanded={selling}>
              {kind === "wts" ? m.extras_sell() : m.extras_trade()}
            </Button>
            <Button variant="ghost" busy={dismiss.isPending} onClick={() => dismiss.mutate({ itemId: row.itemId })}>
              {m.extras_dismiss()}
            </Button>
          </div>
        ) : null}
        {selling ? <SellForm row={row} name={name} onDone={() => setSelling(false)} /> : null}
      </Card>
    </li>
  );
}

function SellForm({ row, name, onDone }: { row: ExtraRow; name: string; onDone: () => void }) {
  const { currency } = useMoney();
  const [amount, setAmount] = useState("");
  const [quantity, setQuantity] = useState("1");
  const [error, setError] = useState<string | null>(null);
  const sell = useSellExtra({
    onMutate: () => setError(null),
    onSuccess: () => {
      toast(m.extras_listed({ name }));
      onDone();
    },
    onError: () => setError(m.extras_sell_failed()),
  });
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    const price = Number(amount.replace(",", "."));
    const count = Number(quantity);
    if (!Number.isFinite(price) || price <= 0) return setError(m.extras_price_invalid());
    if (!Number.isInteger(count) || count < 1 || count > row.quantity)
      return setError(m.extras_quantity_invalid({ max: row.quantity }));
    const copyId = row.copyIds[0];
    if (!copyId) return setError(m.extras_sell_failed());
    sell.mutate({ title: name.slice(0, 80), amount: price, currency, copyId, quantity: count });
  };
  return (
    <form onSubmit={submit} className="flex flex-wrap items-end gap-3">
      <Field
        id={`sell-amount-${row.itemId}`}
        label={m.extras_price_label({ currency })}
        inputMode="decimal"
        className="w-36"
        value={amount}
        onChange={(e) => setAmount(e.target.value)}
      />
      <Field
        id={`sell-quantity-${row.itemId}`}
        label={m.extras_quantity_label()}
        inputMode="numeric"
        className="w-24"
        value={quantity}
        onChange={(e) => setQuantity(e.target.value)}
      />
      <Button type="submit" busy={sell.isPending}>
        {m.extras_list_on_board()}
      </Button>
      {error ? (
        <div className="basis-full">
          <ErrorText>{error}</ErrorText>
        </div>
      ) : null}
    </form>
  );
}
