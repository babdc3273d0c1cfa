// A user's public trade binder: the copies in binders opened for trade or up for sale, each
// valued at the binder's percentage of its market price in the viewer's currency.
import { useQuery } from "@tanstack/react-query";
import { getRouteApi } from "@tanstack/react-router";
import { displayPrice } from "@quorvel/domain";
import { EmptyState, PageTitle, RetryError, Spinner } from "@/components/ui";
import { CardFace } from "@/components/card-face";
import { useMoney, variantName } from "@/features/catalog";
import { ApiError } from "@/lib/api/client";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { type TradeBinder, tradeBinderQueryOptions } from "./api";
import { copyPrices } from "./model";

const route = getRouteApi("/_authed/u/$username/binder");

export function TradeBinderPage() {
  const { username } = route.useParams();
  const query = useQuery(tradeBinderQueryOptions(username));
  if (query.isPending) return <Spinner label={m.binders_loading()} />;
  if (query.isError) {
    if (query.error instanceof ApiError && query.error.status === 404)
      return <EmptyState title={m.binders_trade_hidden_title()} text={m.binders_trade_hidden_text()} />;
    return <RetryError text={m.binders_error_load()} onRetry={query.refetch} busy={query.isFetching} />;
  }
  const data = query.data;
  const cards = data.binders.reduce((n, b) => n + b.cards.length, 0);
  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.binders_trade_title({ name: data.displayName })}</PageTitle>
      {cards === 0 ? (
        <EmptyState title={m.binders_trade_empty_title()} text={m.binders_trade_empty_text()} />
      ) : (
        data.binders.filter((b) => b.cards.length > 0).map((b) => <TradeBinderSection key={b.id} binder={b} />)
      )}
    </div>
  );
}

function TradeBinderSection({ binder }: { binder: TradeBinder["binders"][number] }) {
  const { currency, rates } = useMoney();
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">
        {binder.name}
        <span className="ml-2 text-sm font-normal text-zinc-600 dark:text-zinc-400">
          {[
            binder.openForTrade ? m.binders_badge_trade({ percent: binder.tradePercent }) : null,
            binder.upForSale ? m.binders_badge_sale({ percent: binder.salePercent }) : null,
          ]
            .filter(Boolean)
            .join(" · ")}
        </span>
      </h2>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(9rem,1fr))] gap-3">
        {binder.cards.map((card) => {
          const market = displayPrice(card.item.price, currency, rates);
          const prices = copyPrices(market?.amount ?? null, binder);
          const shownIn = market?.currency ?? currency;
          return (
            <li
              key={card.slotId}
              className="flex flex-col gap-1 rounded-xl border border-zinc-200 bg-white p-2 text-sm dark:border-zinc-800 dark:bg-zinc-900"
            >
              <CardFace item={{ ...card.item, image: null }} decorative />
              <span className="truncate font-semibold">{card.item.name}</span>
              <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">
                {variantName(card.copy.variant)} · {card.copy.condition}
              </span>
              {prices.trade !== null ? (
                <span className="text-xs tabular-nums">
                  {m.binders_trade_value({ amount: formatMoney(prices.trade, shownIn) })}
                </span>
              ) : null}
              {prices.sale !== null ? (
                <span className="font-semibold tabular-nums">
                  {m.binders_sale_price({ amount: formatMoney(prices.sale, shownIn) })}
                </span>
              ) : null}
              {market === null ? <span className="text-xs text-zinc-500">{m.binders_no_price()}</span> : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
