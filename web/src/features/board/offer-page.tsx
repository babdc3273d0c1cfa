// One offer, or one bundle offer: what is sold, for how much, by whom and how it changes hands.
import { getRouteApi, Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { DateTime } from "luxon";
import { Button, Card, ErrorText, PageSpinner } from "@/components/ui";
import { sessionQueryOptions } from "@/features/session";
import { metaQueryOptions } from "@/lib/meta";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import type { OfferLineRecord } from "@quorvel/domain";
import { offerQueryOptions, offerRequestsQueryOptions, type Offer } from "./api";
import { SellerActions } from "./seller-actions";
import { OfferGallery } from "./offer-photos";
import { BundleOverlaps, BundlesContaining } from "./bundle-links";
import { BuyerActions, ProposalList } from "./requests";
import { CardFace } from "@/components/card-face";
import { KindBadge, OfferPrice, StatusBadge } from "./components";
import {
  deliveryName,
  marketValue,
  paymentName,
  personName,
  saleFormatDescription,
  saleFormatName,
  shippingPayerName,
} from "./format";
import { formatMoney } from "@/lib/money";
import { isBuiltScreen } from "@/lib/built-screens";
import { copyDescription } from "@/lib/catalogue-names";
import { SalePanel } from "./sale-format/sale-panel";
import { SaleHistoryList } from "./sale-format/sale-history";
import { SellerSale } from "./sale-format/seller-sale";
import { moneyIn } from "./sale-format/clock";

const offerRoute = getRouteApi("/_authed/board/offers/$offerId");
const bundleRoute = getRouteApi("/_authed/board/bundles/$bundleId");

export function OfferRoutePage() {
  const { offerId } = offerRoute.useParams();
  return <OfferPage id={offerId} />;
}

export function BundleRoutePage() {
  const { bundleId } = bundleRoute.useParams();
  return <OfferPage id={bundleId} />;
}

function OfferPage({ id }: { id: string }) {
  const query = useQuery(offerQueryOptions(id));
  if (query.isPending) return <PageSpinner />;
  if (query.isError) {
    return (
      <div className="flex max-w-xl flex-col items-start gap-3">
        <BackLink />
        <h1 className="text-2xl font-bold tracking-tight">{m.title_offer()}</h1>
        <ErrorText>{m.board_offer_error()}</ErrorText>
        <Button variant="secondary" busy={query.isFetching} onClick={() => query.refetch()}>
          {m.error_retry()}
        </Button>
      </div>
    );
  }
  return <OfferView offer={query.data} />;
}

function BackLink() {
  return (
    <Link to="/board" className="text-sm font-medium text-zinc-600 hover:underline dark:text-zinc-400">
      ← {m.board_back()}
    </Link>
  );
}

function OfferView({ offer }: { offer: Offer }) {
  const { data: session } = useQuery(sessionQueryOptions);
  const { data: meta } = useQuery(metaQueryOptions);
  const own = session?.me?.user.id === offer.seller.id;
  const currency = (session?.me?.profile.currency as string | undefined) ?? meta?.currency ?? "PHP";
  const market = marketValue(offer.lines, currency, meta?.fx.perUsd ?? {});
  const listed = DateTime.fromJSDate(new Date(offer.createdAt))
    .setLocale(getLocale())
    .toLocaleString(DateTime.DATE_MED);
  const bundle = offer.kind === "bundle";
  // Mine, Dibs · Steal · Buyout and auctions sell through their sale, not through requests.
  const timed = offer.sale.format !== "fixed";

  return (
    <article className="flex flex-col gap-6">
      <div className="flex flex-col gap-2">
        <BackLink />
        <div className="flex flex-wrap items-start justify-between gap-3">
          <div className="flex min-w-0 flex-col gap-2">
            <div className="flex flex-wrap items-center gap-1.5">
              <KindBadge kind={offer.kind} />
              <StatusBadge status={offer.status} />
            </div>
            <h1 className="text-2xl font-bold tracking-tight break-words">{offer.title}</h1>
            <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.board_listed({ date: listed })}</p>
          </div>
        </div>
      </div>

      <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_20rem]">
        <div className="flex min-w-0 flex-col gap-6">
          <OfferGallery offer={offer} />
          <section aria-labelledby="offer-lines">
            <h2 id="offer-lines" className="mb-3 text-lg font-semibold">
              {bundle ? m.board_bundle_lines() : m.board_offer_lines()}
            </h2>
            <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3 xl:grid-cols-4">
              {offer.lines.map((line) => (
                <LineTile key={line.id} line={line} currency={currency} rates={meta?.fx.perUsd ?? {}} />
              ))}
            </ul>
          </section>
          {offer.description ? (
            <section aria-labelledby="offer-description">
              <h2 id="offer-description" className="mb-2 text-lg font-semibold">
                {m.board_description()}
              </h2>
              <p className="whitespace-pre-line break-words text-sm leading-relaxed">{offer.description}</p>
            </section>
          ) : null}
          <BundlesContaining offer={offer} />
          {timed && own ? <SellerSale offerId={offer.id} /> : null}
          {timed ? <SaleHistoryList offerId={offer.id} money={moneyIn(offer.currency)} /> : null}
          {session?.me && !timed ? <OfferRequests offer={offer} own={own} /> : null}
        </div>

        {/* On a narrow window the price and the seller come before the cards. */}
        <aside className="order-first flex flex-col gap-4 lg:order-none">
          <Card className="flex flex-col gap-3">
            <p className="text-sm font-medium text-zinc-600 dark:text-zinc-400">{saleFormatName(offer.sale.format)}</p>
            {timed ? (
              <p className="text-sm text-zinc-600 dark:text-zinc-400">{saleFormatDescription(offer.sale.format)}</p>
            ) : (
              <OfferPrice offer={offer} className="text-3xl font-bold" />
            )}
            {offer.kind === "single" && !timed ? (
              <p className="text-sm">{m.board_available({ count: String(offer.quantity) })}</p>
            ) : null}
            {market ? (
              <p className="text-sm text-zinc-600 dark:text-zinc-400">
                {m.board_market_value({ amount: formatMoney(market.amount, market.currency) })}
              </p>
            ) : null}
            {offer.status !== "active" ? (
              <p className="rounded-lg bg-zinc-100 px-3 py-2 text-sm dark:bg-zinc-800">{m.board_not_open()}</p>
            ) : null}
            {own ? (
              <p className="rounded-lg bg-amber-50 px-3 py-2 text-sm text-amber-950 dark:bg-amber-400/10 dark:text-amber-100">
                {m.board_own_offer()}
              </p>
            ) : null}
            {timed ? <SalePanel offerId={offer.id} /> : null}
            {own ? <SellerActions offer={offer} /> : session?.me && !timed ? <BuyerActions offer={offer} /> : null}
          </Card>
          {own && bundle ? <BundleOverlaps bundle={offer} /> : null}
          <Card className="flex flex-col gap-3 text-sm">
            <Fact label={m.board_seller()}>
              {offer.seller.username && isBuiltScreen("/u/") ? (
                <Link
                  to="/u/$username"
                  params={{ username: offer.seller.username }}
                  className="font-semibold hover:underline"
                >
                  {personName(offer.seller)}
                </Link>
              ) : (
                <span className="font-semibold">{personName(offer.seller)}</span>
              )}
            </Fact>
            <Fact label={m.board_delivery()}>
              {deliveryName(offer.delivery)}
              {offer.shippingPaidBy && offer.delivery !== "meetup" ? (
                <span className="block text-zinc-600 dark:text-zinc-400">
                  {shippingPayerName(offer.shippingPaidBy)}
                </span>
              ) : null}
            </Fact>
            {offer.meetupSpots ? (
              <Fact label={m.board_meetup_spots()}>
                <span className="whitespace-pre-line break-words">{offer.meetupSpots}</span>
              </Fact>
            ) : null}
            {offer.paymentTags.length ? (
              <Fact label={m.board_payment()}>
                <ul className="flex flex-wrap gap-1.5">
                  {offer.paymentTags.map((tag) => (
                    <li
                      key={tag}
                      className="rounded-full border border-zinc-300 px-2 py-0.5 text-xs dark:border-zinc-700"
                    >
                      {paymentName(tag)}
                    </li>
                  ))}
                </ul>
              </Fact>
            ) : null}
          </Card>
        </aside>
      </div>
    </article>
  );
}

/** The requests for this offer: all of them for the seller, the reader's own for a buyer. */
function OfferRequests({ offer, own }: { offer: Offer; own: boolean }) {
  const query = useQuery(offerRequestsQueryOptions(offer.id));
  if (!query.data?.length && !own) return null;
  return (
    <section aria-labelledby="offer-requests">
      <h2 id="offer-requests" className="mb-3 text-lg font-semibold">
        {m.board_requests_heading()}
      </h2>
      {query.isError ? (
        <ErrorText>{m.board_requests_error()}</ErrorText>
      ) : query.data ? (
        <ProposalList proposals={query.data} empty={m.board_requests_empty()} />
      ) : null}
    </section>
  );
}

function Fact({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex flex-col gap-0.5">
      <span className="text-xs font-medium uppercase tracking-wide text-zinc-600 dark:text-zinc-400">{label}</span>
      <div>{children}</div>
    </div>
  );
}

function LineTile({
  line,
  currency,
  rates,
}: {
  line: OfferLineRecord;
  currency: string;
  rates: Record<string, number | undefined>;
}) {
  const market = marketValue([{ ...line, quantity: 1 }], currency, rates);
  const details = copyDescription(line);
  return (
    <li className="flex flex-col gap-2">
      <div className="relative">
        <CardFace item={line.item} />
        {line.quantity > 1 ? (
          <span className="absolute right-1.5 top-1.5 rounded-full bg-zinc-950/80 px-2 py-0.5 text-xs font-bold text-white">
            ×{line.quantity}
          </span>
        ) : null}
      </div>
      <div className="flex min-w-0 flex-col text-sm">
        <Link to="/items/$itemId" params={{ itemId: line.item.id }} className="truncate font-semibold hover:underline">
          {line.item.name}
        </Link>
        <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">
          {line.item.setName}
          {line.item.number ? ` · #${line.item.number}` : ""}
        </span>
        <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">{details}</span>
        {market ? (
          <span className="text-xs tabular-nums text-zinc-600 dark:text-zinc-400">
            {m.board_market_each({ amount: formatMoney(market.amount, market.currency) })}
          </span>
        ) : null}
      </div>
    </li>
  );
}
