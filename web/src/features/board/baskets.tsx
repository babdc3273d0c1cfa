// The buyer's baskets, one per seller: their offers, the total, and sending one as a request.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { DateTime } from "luxon";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { formatMoney } from "@/lib/money";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { type Basket, basketsQueryOptions, useBasketMutation, useSendBasketMutation } from "./api";
import { boardErrorText, deliveryName, personName } from "./format";

export function BasketList() {
  const query = useQuery(basketsQueryOptions);
  if (query.isPending) return <Spinner label={m.loading()} />;
  if (query.isError) return <ErrorText>{m.board_basket_error()}</ErrorText>;
  if (!query.data.length) return <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.board_basket_empty()}</p>;
  return (
    <ul className="flex flex-col gap-4">
      {query.data.map((b) => (
        <BasketCard key={b.seller.id} basket={b} />
      ))}
    </ul>
  );
}

function BasketCard({ basket }: { basket: Basket }) {
  const [error, setError] = useState<string | null>(null);
  const [delivery, setDelivery] = useState<"meetup" | "shipping">(basket.delivery ?? "meetup");
  const change = useBasketMutation({ onError: (err) => setError(boardErrorText(err)) });
  const send = useSendBasketMutation(basket.seller.id, {
    onSuccess: () => toast(m.board_request_sent()),
    onError: (err) => setError(boardErrorText(err)),
  });
  const sellerId = basket.seller.id;
  const until = DateTime.fromJSDate(new Date(basket.expiresAt))
    .setLocale(getLocale())
    .toLocaleString(DateTime.DATE_MED);
  return (
    <li className="flex flex-col gap-3 rounded-xl border border-zinc-200 bg-white p-4 text-sm dark:border-zinc-800 dark:bg-zinc-900">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="font-semibold">{m.board_basket_of({ name: personName(basket.seller) })}</span>
        <span className="text-xs text-zinc-600 dark:text-zinc-400">{m.board_basket_until({ date: until })}</span>
      </div>
      <ul className="flex flex-col gap-1">
        {basket.lines.map((line) => (
          <li key={line.offer.id} className="flex items-center justify-between gap-2">
            <span className={line.available ? "" : "text-zinc-500 line-through"}>
              {line.quantity > 1 ? `${line.quantity} × ` : ""}
              {line.offer.title}
            </span>
            <Button
              variant="ghost"
              className="text-xs"
              onClick={() => change.mutate({ kind: "remove", sellerId, offerId: line.offer.id })}
            >
              {m.board_basket_remove()}
            </Button>
          </li>
        ))}
      </ul>
      {basket.currency ? (
        <p className="font-semibold tabular-nums">
          {m.board_prop_total({ amount: formatMoney(basket.total, basket.currency) })}
        </p>
      ) : null}
      <div className="flex flex-wrap items-center gap-2">
        <select
          aria-label={m.board_request_delivery()}
          value={delivery}
          onChange={(e) => setDelivery(e.target.value as "meetup" | "shipping")}
          className="rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
        >
          <option value="meetup">{deliveryName("meetup")}</option>
          <option value="shipping">{deliveryName("shipping")}</option>
        </select>
        <Button busy={send.isPending} onClick={() => send.mutate(delivery)}>
          {m.board_request_send()}
        </Button>
        <Button variant="secondary" onClick={() => change.mutate({ kind: "renew", sellerId })}>
          {m.board_basket_renew()}
        </Button>
        <Button variant="ghost" onClick={() => change.mutate({ kind: "clear", sellerId })}>
          {m.board_basket_clear()}
        </Button>
      </div>
      {error ? <ErrorText>{error}</ErrorText> : null}
    </li>
  );
}
