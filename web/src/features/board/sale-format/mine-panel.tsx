// The Mine panel: the price, what is left, the quantity stepper with the queue switch, and
// the buyer's place in line.
import * as Switch from "@radix-ui/react-switch";
import { useId, useState } from "react";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import {
  claimableQuantity,
  type Money,
  type MineSale,
  mineButtonText,
  mineChoice,
  ordinal,
  type Sale,
  wonOrQueued,
} from "./model";
import type { PanelProps } from "./panel-props";

export function MinePanel({ sale, money, canAct, busy, onClaim, onClaimAction }: PanelProps) {
  const mine = sale.mine as MineSale;
  const claims = sale.viewer.my?.claims ?? [];
  const queued = claims.find((c) => c.status === "queued");
  // The seller sees what is left and the line; only buyers get the claim inputs.
  const running = sale.phase === "running" && !sale.viewer.isSeller;
  return (
    <div className="flex flex-col gap-3">
      <p className="text-3xl font-bold tabular-nums">{m.sale_each({ price: money(mine.priceMinor) })}</p>
      <p className="text-sm font-medium">
        {mine.remaining > 0
          ? m.sale_left_of({ remaining: String(mine.remaining), total: String(mine.total) })
          : m.sale_sold_out_queue({ count: String(mine.queueLength) })}
      </p>
      {queued ? (
        <div className="flex flex-col gap-2 rounded-lg bg-amber-50 p-3 text-sm text-amber-950 dark:bg-amber-400/10 dark:text-amber-100">
          <p className="font-semibold">{m.sale_in_line({ position: ordinal(queued.queuePosition ?? 1) })}</p>
          <p>{m.sale_in_line_note({ hours: String(sale.payWithinHours ?? 0) })}</p>
          <Button
            variant="secondary"
            className="self-start"
            disabled={busy}
            onClick={() => onClaimAction(queued.id, "withdraw")}
          >
            {m.sale_leave_queue()}
          </Button>
        </div>
      ) : running && mine.remaining > 0 ? (
        <MineClaim sale={sale} mine={mine} money={money} canAct={canAct} busy={busy} onClaim={onClaim} />
      ) : running ? (
        <div className="flex flex-col gap-2 text-sm">
          <p className="font-semibold">{m.sale_sold_out()}</p>
          <p>
            {mine.queueLength > 0
              ? m.sale_queue_people({ count: String(mine.queueLength), max: String(mine.queueMax) })
              : m.sale_queue_nobody({ max: String(mine.queueMax) })}
          </p>
          {!mine.queueFull ? (
            <Button
              disabled={!canAct}
              busy={busy}
              onClick={() => onClaim({ quantity: 1, queueForRest: false }, { count: 1 })}
            >
              {m.sale_join_queue({ position: ordinal(mine.queueLength + 1) })}
            </Button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

function MineClaim({
  sale,
  mine,
  money,
  canAct,
  busy,
  onClaim,
}: Pick<PanelProps, "canAct" | "busy" | "onClaim"> & { sale: Sale; mine: MineSale; money: Money }) {
  const claims = sale.viewer.my?.claims ?? [];
  const claimable = claimableQuantity(mine, wonOrQueued(claims));
  const won = claims.filter((c) => c.status === "won").reduce((n, c) => n + c.quantity, 0);
  const [wanted, setWanted] = useState(1);
  const [queueSwitch, setQueueSwitch] = useState(true);
  const id = useId();
  const max = Math.max(1, claimable);
  const quantity = Math.min(Math.max(1, wanted), max);
  const choice = mineChoice(mine, quantity, queueSwitch);
  const exceeds = quantity > mine.remaining;

  if (mine.maxPerPerson !== null && claimable === 0)
    return <p className="text-sm font-medium">{m.sale_limit_reached({ max: String(mine.maxPerPerson) })}</p>;
  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-col gap-1">
        <label htmlFor={`${id}-quantity`} className="text-sm font-medium">
          {m.sale_quantity()}
        </label>
        <div className="flex items-center gap-2">
          <Button
            variant="secondary"
            aria-label={m.sale_quantity_less()}
            disabled={quantity <= 1}
            onClick={() => setWanted(quantity - 1)}
          >
            −
          </Button>
          <input
            id={`${id}-quantity`}
            type="number"
            inputMode="numeric"
            min={1}
            max={max}
            value={quantity}
            onChange={(e) => setWanted(Number(e.target.value) || 1)}
            className="w-20 rounded-lg border border-zinc-300 bg-white px-3 py-2 text-center text-sm tabular-nums dark:border-zinc-700 dark:bg-zinc-900"
          />
          <Button
            variant="secondary"
            aria-label={m.sale_quantity_more()}
            disabled={quantity >= max}
            onClick={() => setWanted(quantity + 1)}
          >
            +
          </Button>
          {!exceeds && mine.maxPerPerson !== null ? (
            <span className="text-xs text-zinc-600 dark:text-zinc-400">
              {m.sale_max_hint({ max: String(mine.maxPerPerson) })}
            </span>
          ) : null}
        </div>
      </div>
      {exceeds ? (
        <div className="flex flex-col gap-2 rounded-lg border border-zinc-200 p-3 text-sm dark:border-zinc-700">
          <p className="font-medium">{m.sale_only_left({ count: String(mine.remaining) })}</p>
          <div className="flex items-center gap-3">
            <Switch.Root
              id={`${id}-queue`}
              checked={queueSwitch && !mine.queueFull}
              disabled={mine.queueFull}
              onCheckedChange={setQueueSwitch}
              className="relative h-6 w-11 shrink-0 rounded-full bg-zinc-300 transition data-[state=checked]:bg-amber-500 disabled:opacity-50 dark:bg-zinc-700"
            >
              <Switch.Thumb className="block size-5 translate-x-0.5 rounded-full bg-white shadow transition data-[state=checked]:translate-x-[1.375rem]" />
            </Switch.Root>
            <label htmlFor={`${id}-queue`} className="font-medium">
              {m.sale_queue_switch()}
            </label>
          </div>
          <p className="text-zinc-600 dark:text-zinc-400">
            {m.sale_queue_switch_note({ now: String(mine.remaining), rest: String(quantity - mine.remaining) })}
          </p>
        </div>
      ) : null}
      <Button
        disabled={!canAct}
        busy={busy}
        onClick={() => onClaim({ quantity: choice.quantity, queueForRest: choice.queueForRest }, { count: choice.now })}
      >
        {mineButtonText(mine, choice, won, money)}
      </Button>
    </div>
  );
}
