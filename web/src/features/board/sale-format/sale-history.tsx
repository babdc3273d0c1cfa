// The history of a sale: bids, claims, turns and the end, newest first.
import { useQuery } from "@tanstack/react-query";
import { ErrorText } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { personName } from "../format";
import { saleHistoryQueryOptions, type SaleHistory } from "../api";
import { timeText } from "./clock";
import { type Money, tierName } from "./model";

function entryText(entry: SaleHistory[number], money: Money): string {
  const name = entry.mine ? m.sale_you() : personName(entry.user);
  const amount = money(entry.amountMinor ?? 0);
  switch (entry.type) {
    case "bid":
      return m.sale_hist_bid({ name, amount });
    case "claimed":
      return m.sale_hist_claimed({
        name,
        what:
          entry.kind && entry.kind !== "mine"
            ? `${tierName(entry.kind)} ${amount}`
            : `${entry.quantity ?? 1} × ${amount}`,
      });
    case "queued":
      return m.sale_hist_queued({ name });
    case "bought_now":
      return m.sale_hist_bought_now({ name, amount });
    case "extended":
      return m.sale_hist_extended();
    case "won":
      return m.sale_hist_won({ name, amount });
    case "ended":
      return m.sale_hist_ended();
    case "closed":
      return m.sale_hist_closed();
    case "withdrawn":
      return m.sale_hist_withdrawn({ name });
    case "passed":
      return m.sale_hist_passed({ name });
    case "turn_offered":
      return m.sale_hist_turn_offered({ name });
    case "turn_taken":
      return m.sale_hist_turn_taken({ name });
    case "turn_expired":
      return m.sale_hist_turn_expired({ name });
    case "no_payment":
      return m.sale_hist_no_payment({ name });
    default:
      return m.sale_hist_relisted();
  }
}

export function SaleHistoryList({ offerId, money }: { offerId: string; money: Money }) {
  const query = useQuery(saleHistoryQueryOptions(offerId));
  return (
    <section aria-labelledby="sale-history" className="flex flex-col gap-2">
      <h2 id="sale-history" className="text-lg font-semibold">
        {m.sale_history_heading()}
      </h2>
      {query.isError ? (
        <ErrorText>{m.sale_history_error()}</ErrorText>
      ) : query.data && !query.data.length ? (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.sale_history_empty()}</p>
      ) : (
        <ol className="flex flex-col divide-y divide-zinc-200 text-sm dark:divide-zinc-800" data-testid="sale-history">
          {(query.data ?? []).map((entry) => (
            <li key={entry.id} className="flex flex-wrap items-baseline justify-between gap-2 py-2">
              <span className={entry.mine ? "font-semibold" : ""}>{entryText(entry, money)}</span>
              <time
                className="text-xs text-zinc-600 tabular-nums dark:text-zinc-400"
                dateTime={new Date(entry.at).toISOString()}
              >
                {timeText(entry.at)}
              </time>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
