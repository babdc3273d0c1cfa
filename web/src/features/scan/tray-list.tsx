import { CARD_CONDITIONS } from "@quorvel/domain";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { QUANTITY_MAX, type TrayItem, type TrayStatus } from "./tray";

/** Row controls size to their content, unlike full-width form fields. */
const control = "rounded-lg border border-zinc-300 bg-white px-2 py-1.5 text-sm dark:border-zinc-700 dark:bg-zinc-900";

const STATUS_TEXT: Record<TrayStatus, () => string> = {
  waiting: m.scan_status_waiting,
  ready: m.scan_status_ready,
  check: m.scan_status_check,
  unmatched: m.scan_status_unmatched,
  limited: m.scan_status_limited,
};

function cardOf(item: TrayItem) {
  const key = item.pick?.cardKey ?? item.candidates[0]?.cardKey;
  return item.results.find((r) => r.cardKey === key) ?? item.results[0] ?? null;
}

/** A unit cost per row, while the tray is priced card by card. */
export interface RowCosts {
  values: Record<string, string>;
  currency: string;
  onChange: (id: string, text: string) => void;
  /** The row whose cost does not read as money. */
  invalid: string | null;
}

/** One row per captured image: photo, the card, its printing, condition, quantity and cost. */
export function TrayList({
  items,
  onChange,
  onRemove,
  costs,
}: {
  items: TrayItem[];
  onChange: (id: string, change: Partial<TrayItem>) => void;
  onRemove: (id: string) => void;
  costs: RowCosts | null;
}) {
  if (!items.length) return <p className="text-sm text-zinc-500">{m.scan_tray_empty()}</p>;
  return (
    <ul className="flex flex-col gap-2" data-testid="scan-tray">
      {items.map((item) => {
        const card = cardOf(item);
        const printings = item.results.flatMap((r) =>
          r.printings.map((p) => ({
            cardKey: r.cardKey,
            itemId: p.itemId,
            label: `${r.setName} ${r.number ?? ""} · ${p.language.toUpperCase()}`,
          })),
        );
        return (
          <li
            key={item.id}
            data-status={item.status}
            className="flex gap-3 rounded-lg border border-zinc-200 p-2 dark:border-zinc-800"
          >
            <img src={item.photo} alt="" className="h-16 w-12 shrink-0 rounded object-cover" />
            <div className="flex min-w-0 flex-1 flex-col gap-2">
              <div className="min-w-0">
                <p className="truncate text-sm font-semibold">{card ? card.name : STATUS_TEXT[item.status]()}</p>
                <p className="text-xs text-zinc-500">{STATUS_TEXT[item.status]()}</p>
              </div>
              <div className="flex flex-wrap items-center gap-2">
                {printings.length > 0 && item.status !== "waiting" ? (
                  <select
                    aria-label={m.scan_printing()}
                    className={`${control} min-w-0 max-w-full flex-1 basis-40`}
                    value={item.pick?.itemId ?? ""}
                    onChange={(e) => {
                      const chosen = printings.find((p) => p.itemId === e.target.value);
                      if (chosen)
                        onChange(item.id, {
                          pick: { cardKey: chosen.cardKey, itemId: chosen.itemId },
                          status: "ready",
                        });
                    }}
                  >
                    {item.pick ? null : <option value="">—</option>}
                    {printings.map((p) => (
                      <option key={p.itemId} value={p.itemId}>
                        {p.label}
                      </option>
                    ))}
                  </select>
                ) : null}
                <select
                  aria-label={m.scan_condition()}
                  className={control}
                  value={item.condition}
                  onChange={(e) => onChange(item.id, { condition: e.target.value })}
                >
                  {CARD_CONDITIONS.map((c) => (
                    <option key={c} value={c}>
                      {c}
                    </option>
                  ))}
                </select>
                <input
                  type="number"
                  aria-label={m.scan_quantity()}
                  min={1}
                  max={QUANTITY_MAX}
                  value={item.quantity}
                  onChange={(e) => {
                    const n = Math.trunc(Number(e.target.value));
                    if (n >= 1 && n <= QUANTITY_MAX) onChange(item.id, { quantity: n });
                  }}
                  className={`${control} w-20`}
                />
                {costs && item.status !== "waiting" ? (
                  <input
                    inputMode="decimal"
                    aria-label={m.scan_unit_cost({ currency: costs.currency })}
                    placeholder={costs.currency}
                    aria-invalid={costs.invalid === item.id || undefined}
                    title={costs.invalid === item.id ? m.scan_price_error() : undefined}
                    value={costs.values[item.id] ?? ""}
                    onChange={(e) => costs.onChange(item.id, e.target.value)}
                    className={`${control} w-24 aria-[invalid=true]:border-red-500`}
                  />
                ) : null}
                <Button variant="ghost" onClick={() => onRemove(item.id)}>
                  {m.scan_remove()}
                </Button>
              </div>
            </div>
          </li>
        );
      })}
    </ul>
  );
}
