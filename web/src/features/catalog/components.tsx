// Building blocks of the catalogue screens: prices in the user's currency, item tiles and a
// paged grid of them with its loading, error, empty and "Load more" states.
import { Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { lazy, Suspense, type ReactNode, useState } from "react";
import { EmptyState, LoadMoreButton, RetryError, Spinner } from "@/components/ui";
import { CARD_LANGUAGES } from "@quorvel/domain";
import { ApiError } from "@/lib/api/client";
import { CardPicture } from "@/components/card-picture";
import { QuickCopyButtons } from "@/components/quick-copy-buttons";
import { formatMoney } from "@/lib/money";
import { rarityName, variantName } from "@/lib/catalogue-names";
import { sessionQueryOptions } from "@/features/session";
import { currentEdition, metaQueryOptions } from "@/lib/meta";
import { m } from "@/paraglide/messages.js";
import type { CatalogItem, CatalogSet } from "./api";
import { itemPrice, scaledPrice } from "./model";

/** The currency the user sees prices in, the rates to convert with and the edition. */
export function useMoney() {
  const { data: session } = useQuery(sessionQueryOptions);
  const { data: meta } = useQuery(metaQueryOptions);
  const currency = (session?.me?.profile.currency as string | undefined) ?? meta?.currency ?? "USD";
  return {
    currency,
    rates: meta?.fx.perUsd ?? {},
    edition: currentEdition(meta),
    own: session?.me?.profile.currency as string | undefined,
  };
}

/** An item's price by the display-price rule, "≈" before an estimate; "No price" without one. */
export function PriceTag({ price, className = "" }: { price: CatalogItem["price"]; className?: string }) {
  const { currency, rates } = useMoney();
  const shown = itemPrice(price, currency, rates);
  if (!shown) return <span className={`text-zinc-600 dark:text-zinc-400 ${className}`}>{m.catalog_no_price()}</span>;
  const text = formatMoney(shown.amount, shown.currency);
  return (
    <span className={`tabular-nums ${className}`} title={shown.estimate ? m.catalog_estimate() : undefined}>
      {shown.estimate ? `≈ ${text}` : text}
    </span>
  );
}

export { variantName };

const SEALED_TYPES: Record<string, () => string> = {
  booster_box: () => m.catalog_sealed_booster_box(),
  booster_pack: () => m.catalog_sealed_booster_pack(),
  etb: () => m.catalog_sealed_etb(),
  bundle: () => m.catalog_sealed_bundle(),
  tin: () => m.catalog_sealed_tin(),
  blister: () => m.catalog_sealed_blister(),
  collection_box: () => m.catalog_sealed_collection_box(),
  deck: () => m.catalog_sealed_deck(),
  other: () => m.catalog_sealed_other(),
};
export const productTypeName = (type: string | null | undefined): string =>
  type && Object.hasOwn(SEALED_TYPES, type) ? SEALED_TYPES[type]!() : (type ?? "");

// The heart comes with the wishlists' code, which the first screens do not need: it loads
// with the first tile that shows one.
const WishHeart = lazy(() => import("@/features/wishlists").then((w) => ({ default: w.WishHeart })));

export function ItemTile({
  item,
  variant,
  owned,
  action,
}: {
  item: CatalogItem;
  variant?: string | null;
  owned?: boolean;
  /** A control of its own at the tile's foot, outside the link to the item. */
  action?: ReactNode;
}) {
  const facts = [item.setName, item.number ? `#${item.number}` : null].filter(Boolean).join(" · ");
  const detail = variant
    ? variantName(variant)
    : item.kind === "sealed"
      ? productTypeName(item.productType)
      : rarityName(item.rarity);
  return (
    <li className="relative">
      <Link
        to="/items/$itemId"
        params={{ itemId: item.id }}
        className={`group flex h-full flex-col gap-2 rounded-2xl ${action ? "pb-12" : ""} border border-zinc-200 bg-white p-3 shadow-sm transition hover:border-amber-400 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 dark:border-zinc-800 dark:bg-zinc-900 dark:hover:border-amber-400`}
      >
        <div className="relative mx-auto w-2/3 max-w-36">
          {/* The tile is named by its heading; the drawn face would only repeat it. */}
          <CardPicture item={item} decorative className={owned === false ? "opacity-60" : ""} />
          {owned ? (
            <span className="absolute right-1 top-1 rounded-full bg-emerald-600 px-1.5 py-0.5 text-[0.65rem] font-bold text-white">
              {m.catalog_owned_badge()}
            </span>
          ) : null}
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-0.5">
          <h2 className="line-clamp-2 text-sm font-semibold group-hover:underline">{item.name}</h2>
          <p className="truncate text-xs text-zinc-600 dark:text-zinc-400">{facts}</p>
          {detail ? <p className="truncate text-xs text-zinc-600 dark:text-zinc-400">{detail}</p> : null}
          <PriceTag price={tilePrice(item, variant)} className="mt-auto pt-1 text-sm font-bold" />
        </div>
      </Link>
      {action ? (
        <div className="absolute bottom-3 right-3">{action}</div>
      ) : (
        <QuickCopyButtons
          itemId={item.id}
          name={item.name}
          variant={variant ?? undefined}
          canRemove={owned !== false}
          className="absolute bottom-3 right-3"
        />
      )}
      {/* Beside the link rather than in it: a button inside a link is not a control of its own. */}
      <Suspense fallback={null}>
        <WishHeart itemId={item.id} itemName={item.name} className="absolute left-2 top-2" />
      </Suspense>
    </li>
  );
}

/** A tile of one printing shows that printing's price; a tile of the whole item, the item's. */
function tilePrice(item: CatalogItem, variant: string | null | undefined): CatalogItem["price"] {
  if (!variant || !item.price?.usd) return item.price;
  const own = item.variantPrices?.find((v) => v.variant === variant)?.usd;
  return own ? scaledPrice(item.price, own / item.price.usd) : item.price;
}

/**
 * A set's symbol or logo from the picture host. Without one, or when it fails, a symbol keeps
 * its place empty (the list stays aligned) and a logo leaves nothing.
 */
export function SetPicture({
  set,
  kind,
  className = "",
}: {
  set: CatalogSet;
  kind: "symbol" | "logo";
  className?: string;
}) {
  const [failed, setFailed] = useState(false);
  const src = set.pictures?.[kind];
  if (!src || failed) return kind === "symbol" ? <span aria-hidden="true" className={`shrink-0 ${className}`} /> : null;
  return (
    <img
      src={src}
      alt=""
      loading="lazy"
      decoding="async"
      onError={() => setFailed(true)}
      className={`shrink-0 object-contain ${className}`}
    />
  );
}

export const GRID = "grid grid-cols-2 gap-3 sm:grid-cols-3 md:grid-cols-4 xl:grid-cols-5";

export function Loading() {
  return (
    <div className="py-12 text-center">
      <Spinner label={m.loading()} />
    </div>
  );
}

/** An unknown record is not worth retrying; the screen says so instead. */
export const isNotFound = (error: unknown): boolean => error instanceof ApiError && error.status === 404;

type Pages = {
  data?: { pages: Array<{ items: CatalogItem[] }> };
  isPending: boolean;
  isError: boolean;
  isFetching: boolean;
  refetch: () => unknown;
  hasNextPage: boolean;
  fetchNextPage: () => unknown;
  isFetchingNextPage: boolean;
};

export function ItemGrid({
  query,
  empty,
}: {
  query: Pages;
  empty: { title: string; text: string; action?: ReactNode };
}) {
  if (query.isPending) return <Loading />;
  if (query.isError && !query.data)
    return <RetryError text={m.catalog_list_error()} onRetry={query.refetch} busy={query.isFetching} />;
  const items = query.data?.pages.flatMap((p) => p.items) ?? [];
  if (!items.length) return <EmptyState title={empty.title} text={empty.text} action={empty.action} />;
  return (
    <div className="flex flex-col gap-6">
      <ul className={GRID}>
        {items.map((item) => (
          <ItemTile key={item.id} item={item} />
        ))}
      </ul>
      {query.isError ? <RetryError text={m.catalog_list_error()} onRetry={query.fetchNextPage} /> : null}
      {!query.isError ? <LoadMoreButton query={query}>{m.catalog_load_more()}</LoadMoreButton> : null}
    </div>
  );
}

export { formatDay } from "@/lib/dates";

export const languageName = (code: string) => CARD_LANGUAGES.find((l) => l.code === code)?.nativeName ?? code;

export const sealedConditionName = (code: string): string =>
  (
    ({
      mint: m.catalog_sealed_mint,
      damaged_box: m.catalog_sealed_damaged_box,
      no_shrink: m.catalog_sealed_no_shrink,
      opened: m.catalog_sealed_opened,
    }) as Record<string, () => string>
  )[code]?.() ?? code;
