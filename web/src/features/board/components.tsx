// Building blocks shared by the board's screens: badges and offer tiles.
import { Link } from "@tanstack/react-router";
import type { ReactNode } from "react";
import { Button, EmptyState, ErrorText, LoadMoreButton, Spinner } from "@/components/ui";
import { CardFace } from "@/components/card-face";
import { m } from "@/paraglide/messages.js";
import type { Offer } from "./api";
import { formatMoney } from "@/lib/money";
import { personName, saleFormatName, statusName } from "./format";
import { SaleSummary } from "./sale-format/sale-summary";

export function StatusBadge({ status }: { status: string }) {
  const tone =
    status === "active"
      ? "bg-emerald-100 text-emerald-900 dark:bg-emerald-400/15 dark:text-emerald-200"
      : "bg-zinc-200 text-zinc-800 dark:bg-zinc-800 dark:text-zinc-200";
  return <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${tone}`}>{statusName(status)}</span>;
}

export function KindBadge({ kind }: { kind: string }) {
  return (
    <span className="rounded-full bg-amber-100 px-2 py-0.5 text-xs font-semibold text-amber-900 dark:bg-amber-400/15 dark:text-amber-200">
      {kind === "bundle" ? m.board_kind_badge_bundle() : m.board_kind_badge_single()}
    </span>
  );
}

/** The sale format of a tile, for Mine, Dibs · Steal · Buyout and auctions. */
export function SaleBadge({ format }: { format: string }) {
  return (
    <span className="rounded-full bg-sky-100 px-2 py-0.5 text-xs font-semibold text-sky-900 dark:bg-sky-400/15 dark:text-sky-200">
      {format === "dsb" ? m.sale_short_dsb() : saleFormatName(format)}
    </span>
  );
}

/** The price as the seller set it: per copy for a single offer, for everything in a bundle. */
export function OfferPrice({
  offer,
  className = "",
}: {
  offer: Pick<Offer, "amount" | "currency" | "kind" | "quantity">;
  className?: string;
}) {
  const price = formatMoney(offer.amount, offer.currency);
  return (
    <span className={`tabular-nums ${className}`}>
      {offer.kind === "single" && offer.quantity > 1 ? m.board_each({ price }) : price}
    </span>
  );
}

/** Link to where the offer lives, so lists never go through the redirect. */
export function OfferLink({
  offer,
  className,
  children,
}: {
  offer: Pick<Offer, "id" | "kind">;
  className?: string;
  children: ReactNode;
}) {
  return offer.kind === "bundle" ? (
    <Link to="/board/bundles/$bundleId" params={{ bundleId: offer.id }} className={className}>
      {children}
    </Link>
  ) : (
    <Link to="/board/offers/$offerId" params={{ offerId: offer.id }} className={className}>
      {children}
    </Link>
  );
}

export function OfferTile({ offer, showStatus = false }: { offer: Offer; showStatus?: boolean }) {
  const first = offer.lines[0];
  return (
    <li>
      <OfferLink
        offer={offer}
        className="group flex h-full flex-col gap-3 rounded-2xl border border-zinc-200 bg-white p-3 shadow-sm transition hover:border-amber-400 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 dark:border-zinc-800 dark:bg-zinc-900 dark:hover:border-amber-400"
      >
        <div className="relative mx-auto w-2/3 max-w-40">
          {offer.kind === "bundle" && offer.lines.length > 1 ? (
            <div
              aria-hidden="true"
              className="absolute inset-0 translate-x-2 -translate-y-1 rotate-3 rounded-lg border border-zinc-200 bg-zinc-100 dark:border-zinc-700 dark:bg-zinc-800"
            />
          ) : null}
          {/* The tile is named by its title; the picture would only repeat a card name. */}
          {first ? <CardFace item={first.item} className="relative" decorative /> : null}
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-1">
          <div className="flex flex-wrap items-center gap-1.5">
            <KindBadge kind={offer.kind} />
            {offer.sale.format !== "fixed" ? <SaleBadge format={offer.sale.format} /> : null}
            {showStatus ? <StatusBadge status={offer.status} /> : null}
          </div>
          <h2 className="line-clamp-2 font-semibold group-hover:underline">{offer.title}</h2>
          <p className="text-xs text-zinc-600 dark:text-zinc-400">
            {offer.kind === "bundle"
              ? m.board_bundle_count({ count: String(offer.quantity) })
              : first
                ? `${first.item.setName}${first.item.number ? ` · #${first.item.number}` : ""}`
                : ""}
          </p>
          <div className="mt-auto flex flex-wrap items-baseline justify-between gap-2 pt-1">
            {offer.saleState ? (
              <SaleSummary sale={offer.saleState} />
            ) : (
              <OfferPrice offer={offer} className="text-lg font-bold" />
            )}
            <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">{personName(offer.seller)}</span>
          </div>
        </div>
      </OfferLink>
    </li>
  );
}

type Pages = {
  data?: { pages: Array<{ items: Offer[] }> };
  isPending: boolean;
  isError: boolean;
  error: unknown;
  refetch: () => unknown;
  hasNextPage: boolean;
  fetchNextPage: () => unknown;
  isFetchingNextPage: boolean;
};

/** A paged list of offer tiles with its loading, error, empty and "Load more" states. */
export function OfferGrid({
  query,
  empty,
  showStatus,
}: {
  query: Pages;
  empty: { title: string; text: string; action?: ReactNode };
  showStatus?: boolean;
}) {
  if (query.isPending)
    return (
      <div className="py-12 text-center">
        <Spinner label={m.loading()} />
      </div>
    );
  if (query.isError && !query.data) {
    return (
      <div className="flex flex-col items-start gap-3">
        <ErrorText>{m.board_list_error()}</ErrorText>
        <Button variant="secondary" onClick={() => query.refetch()}>
          {m.error_retry()}
        </Button>
      </div>
    );
  }
  const offers = query.data?.pages.flatMap((p) => p.items) ?? [];
  if (!offers.length) return <EmptyState title={empty.title} text={empty.text} action={empty.action} />;
  return (
    <div className="flex flex-col gap-6">
      <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-4">
        {offers.map((offer) => (
          <OfferTile key={offer.id} offer={offer} showStatus={showStatus} />
        ))}
      </ul>
      {query.isError ? <ErrorText>{m.board_list_error()}</ErrorText> : null}
      <LoadMoreButton query={query}>{m.board_load_more()}</LoadMoreButton>
    </div>
  );
}

/** The foot of a board form dialog: "Cancel" and the submit button that names the action. */
export function DialogActions({
  label,
  busy,
  disabled,
  onCancel,
}: {
  label: string;
  busy: boolean;
  disabled?: boolean;
  onCancel: () => void;
}) {
  return (
    <div className="flex justify-end gap-2">
      <Button type="button" variant="ghost" onClick={onCancel}>
        {m.board_cancel()}
      </Button>
      <Button type="submit" busy={busy} disabled={disabled}>
        {label}
      </Button>
    </div>
  );
}
