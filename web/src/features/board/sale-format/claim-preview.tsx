// The confirmation of a claim or bid: what exactly is asked for, before it is sent.
import { Button } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { m } from "@/paraglide/messages.js";
import { timeText } from "./clock";
import type { SaleStep } from "../api";
import { EXTENDS_END_MS, type Money, type Sale, TIERS, tierName, toMs } from "./model";

/** The lines of the preview, derived from the sale and the step. */
export function previewLines(sale: Sale, step: SaleStep, now: number, money: Money): string[] {
  if (step.kind === "bid") {
    if ("buyNow" in step.body) return [m.sale_confirm_buy_now({ price: money(sale.auction?.buyNowMinor ?? 0) })];
    const lines = [m.sale_confirm_bid({ amount: money(Math.round(step.body.amount * 100)) })];
    const end = toMs(sale.endsAt);
    if (end !== null && end - now <= EXTENDS_END_MS) lines.push(m.sale_confirm_extends());
    return lines;
  }
  if ("tier" in step.body && sale.dsb) {
    const chosen = (step.body.tier ?? "dibs") as (typeof TIERS)[number];
    const dsb = sale.dsb;
    const price = dsb.tiers.find((t) => t.tier === chosen)?.priceMinor ?? 0;
    const above = TIERS.slice(TIERS.indexOf(chosen) + 1)
      .map((t) => dsb.tiers.find((x) => x.tier === t))
      .filter((t) => t && t.state === "open")
      .map((t) => `${tierName(t!.tier)} ${money(t!.priceMinor)}`);
    const lines = [m.sale_confirm_tier({ tier: tierName(chosen), price: money(price) })];
    if (above.length && chosen !== "buyout") lines.push(m.sale_confirm_above({ tiers: above.join(", ") }));
    if (chosen !== "buyout")
      lines.push(
        dsb.timerStarted && sale.endsAt
          ? m.sale_confirm_timer_ends({ time: timeText(sale.endsAt) })
          : m.sale_confirm_timer_starts({ hours: String(dsb.timerHours) }),
      );
    return lines;
  }
  if ("quantity" in step.body && sale.mine) {
    const mine = sale.mine;
    const count = mine.remaining > 0 ? Math.min(step.body.quantity, mine.remaining) : step.body.quantity;
    return [m.sale_confirm_mine({ count: String(count), price: money(mine.priceMinor) })];
  }
  return [];
}

export function ClaimPreview({
  sale,
  step,
  now,
  money,
  busy,
  onConfirm,
  onClose,
}: {
  sale: Sale;
  step: SaleStep;
  now: number;
  money: Money;
  busy: boolean;
  onConfirm: () => void;
  onClose: () => void;
}) {
  return (
    <Modal open title={m.sale_confirm_title()} onClose={onClose}>
      <div className="flex flex-col gap-4">
        <ul className="flex flex-col gap-1 text-sm">
          {previewLines(sale, step, now, money).map((line, i) => (
            <li key={line} className={i === 0 ? "text-lg font-semibold" : ""}>
              {line}
            </li>
          ))}
        </ul>
        {sale.payWithinHours ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">
            {m.sale_confirm_binding({ hours: String(sale.payWithinHours) })}
          </p>
        ) : null}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="ghost" onClick={onClose}>
            {m.board_cancel()}
          </Button>
          <Button type="button" busy={busy} onClick={onConfirm} autoFocus>
            {m.sale_confirm_button()}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
