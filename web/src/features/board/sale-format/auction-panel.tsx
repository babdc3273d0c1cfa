// The auction panel: the current bid and who leads, the bid input that starts at the minimum,
// step chips, buy now, and the rule of the moving end.
import { useEffect, useId, useState } from "react";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { personName } from "../format";
import { chipAmount, clockText, compactText, endingSoon, majorText, nextMinBid, parseAmount, toMs } from "./model";
import type { PanelProps } from "./panel-props";

const CHIP_STEPS = [1, 2, 5];

export function AuctionPanel({ sale, money, now, canAct, busy, onBid }: PanelProps) {
  const a = sale.auction!;
  const running = sale.phase === "running";
  // The seller watches their own auction; only buyers get the bid input.
  const bidding = running && !sale.viewer.isSeller;
  const minimum = nextMinBid(a);
  const step = money(a.incrementMinor);
  const leading = sale.leader?.mine ?? false;
  const outbid = !leading && sale.viewer.my?.status === "outbid";
  const [typed, setTyped] = useState(majorText(minimum));
  const [tooLow, setTooLow] = useState<string | null>(null);
  const id = useId();
  // A new minimum (someone bid) starts the input over at it.
  useEffect(() => {
    setTyped(majorText(minimum));
    setTooLow(null);
  }, [minimum]);
  const typedMinor = parseAmount(typed);
  const shown = typedMinor !== null && typedMinor >= minimum ? typedMinor : minimum;
  const end = toMs(sale.endsAt);
  const left = end === null ? 0 : end - now;

  const place = () => {
    if (typedMinor === null || typedMinor < minimum) {
      setTooLow(
        a.currentBidMinor !== null
          ? m.sale_bid_min_step({ min: money(minimum), step })
          : m.sale_bid_min_start({ min: money(minimum) }),
      );
      return;
    }
    setTooLow(null);
    onBid({ amount: typedMinor / 100 });
  };

  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-end justify-between gap-2">
        <div className="flex flex-col">
          <span className="text-sm font-medium text-zinc-600 dark:text-zinc-400">
            {a.currentBidMinor !== null ? m.sale_current_bid() : m.sale_starting_bid()}
          </span>
          <span className="text-3xl font-bold tabular-nums" data-testid="current-bid">
            {money(a.currentBidMinor ?? a.startBidMinor)}
          </span>
        </div>
        <span className="text-sm text-zinc-600 dark:text-zinc-400">
          {a.bidCount === 0
            ? m.sale_no_bids_steps({ step })
            : leading
              ? m.sale_bids_you_lead({ count: String(a.bidCount), step })
              : m.sale_bids_by({ count: String(a.bidCount), name: personName(sale.leader?.user), step })}
        </span>
      </div>
      {running && end !== null ? (
        <p
          role="timer"
          aria-live="off"
          data-testid="time-left"
          className={`text-lg font-semibold tabular-nums ${endingSoon(sale, now) ? "text-red-700 dark:text-red-300" : ""}`}
        >
          {endingSoon(sale, now)
            ? m.sale_ending_soon({ time: clockText(left) })
            : m.sale_time_left({ time: compactText(left) })}
        </p>
      ) : null}
      {running && outbid ? (
        <div
          className="rounded-lg bg-red-50 p-3 text-sm text-red-900 dark:bg-red-400/10 dark:text-red-100"
          role="status"
        >
          <p className="font-semibold">{m.sale_outbid()}</p>
          <p>{m.sale_leader_bid({ name: personName(sale.leader?.user), amount: money(a.currentBidMinor ?? 0) })}</p>
        </div>
      ) : null}
      {running && leading ? (
        <p
          className="rounded-lg bg-emerald-50 p-3 text-sm text-emerald-950 dark:bg-emerald-400/10 dark:text-emerald-100"
          role="status"
        >
          <span className="font-semibold">{m.sale_highest_bidder()}</span> {m.sale_tell_outbid()}
        </p>
      ) : null}
      {bidding ? (
        <form
          noValidate
          className="flex flex-col gap-2"
          onSubmit={(e) => {
            e.preventDefault();
            place();
          }}
        >
          <label htmlFor={`${id}-bid`} className="text-sm font-medium">
            {m.sale_your_bid({ min: money(minimum) })}
          </label>
          <input
            id={`${id}-bid`}
            inputMode="decimal"
            value={typed}
            onChange={(e) => setTyped(e.target.value)}
            aria-invalid={tooLow ? true : undefined}
            aria-describedby={tooLow ? `${id}-bid-error` : undefined}
            className="w-full rounded-lg border border-zinc-300 bg-white px-3 py-2 text-lg tabular-nums dark:border-zinc-700 dark:bg-zinc-900 aria-[invalid=true]:border-red-500"
          />
          <div className="flex flex-wrap gap-2">
            {CHIP_STEPS.map((steps) => (
              <button
                key={steps}
                type="button"
                disabled={!canAct}
                onClick={() => setTyped(majorText(chipAmount(typed, minimum, a.incrementMinor, steps)))}
                className="rounded-full border border-zinc-300 px-3 py-1 text-sm font-medium tabular-nums hover:bg-zinc-50 disabled:opacity-60 dark:border-zinc-700 dark:hover:bg-zinc-800"
              >
                {m.sale_chip({ amount: money(steps * a.incrementMinor) })}
              </button>
            ))}
          </div>
          {tooLow ? (
            <p id={`${id}-bid-error`} className="text-sm text-red-600 dark:text-red-400">
              {tooLow}
            </p>
          ) : null}
          <Button type="submit" disabled={!canAct} busy={busy}>
            {m.sale_place_bid({ amount: money(shown) })}
          </Button>
        </form>
      ) : null}
      {bidding && a.buyNowAvailable && a.buyNowMinor !== null ? (
        <div className="flex flex-col gap-1">
          <Button variant="secondary" disabled={!canAct} onClick={() => onBid({ buyNow: true })}>
            {m.sale_buy_now({ price: money(a.buyNowMinor) })}
          </Button>
          <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.sale_buy_now_note()}</p>
        </div>
      ) : null}
      <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.sale_snipe_note()}</p>
    </div>
  );
}
