// The Dibs · Steal · Buyout panel: three tier buttons with who holds them, and the timer.
import { m } from "@/paraglide/messages.js";
import { personName } from "../format";
import { clockText, type Sale, TIERS, tierName, toMs } from "./model";
import type { PanelProps } from "./panel-props";

function tierStatus(sale: Sale, tier: (typeof TIERS)[number], eligible: boolean): string {
  const dsb = sale.dsb!;
  const state = dsb.tiers.find((t) => t.tier === tier)?.state ?? "open";
  if (state === "taken") {
    const holder = sale.holders.find((h) => h.tier === tier);
    return holder?.mine ? m.sale_taken_by_you() : m.sale_taken_by({ name: personName(holder?.user) });
  }
  if (state === "locked") return m.sale_locked_lower({ tier: tierName(dsb.highest?.kind ?? "dibs") });
  if (sale.phase !== "running") return m.sale_ended();
  if (!eligible) return m.sale_not_available();
  return tier === "buyout" ? m.sale_ends_it_now() : m.sale_available();
}

export function DsbPanel({ sale, money, now, canAct, busy, onClaim }: PanelProps) {
  const dsb = sale.dsb!;
  const running = sale.phase === "running";
  const leading = sale.leader?.mine ?? false;
  const outbid = !leading && sale.viewer.my?.status === "outbid";
  const end = toMs(sale.endsAt);
  return (
    <div className="flex flex-col gap-3">
      {running && dsb.timerStarted && end !== null ? (
        <p className="text-3xl font-bold tabular-nums" role="timer" aria-live="off">
          {m.sale_time_left({ time: clockText(end - now) })}
        </p>
      ) : null}
      {running && leading ? (
        <p className="rounded-lg bg-emerald-50 p-3 text-sm text-emerald-950 dark:bg-emerald-400/10 dark:text-emerald-100">
          <span className="font-semibold">{m.sale_dsb_leading()}</span> {m.sale_tell_outbid()}
        </p>
      ) : null}
      {running && outbid ? (
        <p className="rounded-lg bg-red-50 p-3 text-sm font-semibold text-red-900 dark:bg-red-400/10 dark:text-red-100">
          {m.sale_outbid()}
        </p>
      ) : null}
      <ul className="flex flex-col gap-2">
        {TIERS.map((tier) => {
          const t = dsb.tiers.find((x) => x.tier === tier);
          if (!t) return null;
          const enabled = t.state === "open" && running && sale.viewer.eligible;
          return (
            <li key={tier}>
              <button
                type="button"
                disabled={!enabled || !canAct || busy}
                onClick={() => onClaim({ tier }, {})}
                className={`flex w-full items-center justify-between gap-3 rounded-xl border px-4 py-3 text-left transition focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 disabled:cursor-not-allowed ${
                  enabled
                    ? "border-amber-400 bg-amber-50 hover:bg-amber-100 dark:border-amber-400/60 dark:bg-amber-400/10 dark:hover:bg-amber-400/20"
                    : "border-zinc-200 bg-zinc-50 text-zinc-600 dark:border-zinc-800 dark:bg-zinc-900 dark:text-zinc-400"
                } ${dsb.nextTier === tier ? "ring-2 ring-amber-400/60" : ""}`}
              >
                <span className="flex flex-col">
                  <span className="font-semibold">{tierName(tier)}</span>
                  <span className="text-xs">{tierStatus(sale, tier, sale.viewer.eligible)}</span>
                </span>
                <span className={`text-lg font-bold tabular-nums ${t.state === "locked" ? "line-through" : ""}`}>
                  {money(t.priceMinor)}
                </span>
              </button>
            </li>
          );
        })}
      </ul>
      <p className="text-sm text-zinc-600 dark:text-zinc-400">
        {!running
          ? m.sale_dsb_note_over()
          : dsb.timerStarted
            ? m.sale_dsb_note_running()
            : m.sale_dsb_note_waiting({ hours: String(dsb.timerHours) })}
      </p>
    </div>
  );
}
