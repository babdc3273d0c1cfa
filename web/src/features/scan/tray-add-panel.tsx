import { ACQUISITION_KINDS } from "@quorvel/domain";
import { Field } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";
import { BULK_CHOICE, type TargetGroup, targetKey } from "./scan-target";
import { type Acquisition, isPurchase, type PriceMode, type Pricing, type PricingProblem } from "./tray-pricing";
import type { ScanTarget } from "@quorvel/domain";

const PRICE_MODES: Array<[PriceMode, () => string]> = [
  ["none", m.scan_price_none],
  ["each", m.scan_price_each],
  ["total", m.scan_price_total],
];
const ACQUISITION_TEXT: Record<(typeof ACQUISITION_KINDS)[number], () => string> = {
  purchase: m.scan_acquired_purchase,
  pull: m.scan_acquired_pull,
  trade: m.scan_acquired_trade,
  gift: m.scan_acquired_gift,
  unknown: m.scan_acquired_unknown,
};
const SELLER_MAX = 120;

/** Where the tray's cards go, what they cost and how they were acquired. */
export function TrayAddPanel({
  target,
  groups,
  onTarget,
  pricing,
  onPricing,
  acquisition,
  onAcquisition,
  currencies,
  problem,
}: {
  target: ScanTarget;
  groups: TargetGroup[];
  onTarget: (target: ScanTarget) => void;
  pricing: Pricing;
  onPricing: (change: Partial<Pricing>) => void;
  acquisition: Acquisition;
  onAcquisition: (change: Partial<Acquisition>) => void;
  currencies: readonly string[];
  problem: PricingProblem | null;
}) {
  const choices = [BULK_CHOICE(), ...groups.flatMap((g) => g.choices)];
  const paid = isPurchase(pricing, acquisition);
  return (
    <div className="grid gap-3 rounded-lg border border-zinc-200 p-3 sm:grid-cols-2 dark:border-zinc-800">
      <LabeledSelect
        id="scan-target"
        label={m.scan_target()}
        value={targetKey(target)}
        onChange={(key) => {
          const chosen = choices.find((c) => targetKey(c.target) === key);
          if (chosen) onTarget(chosen.target);
        }}
      >
        <option value="bulk">{m.scan_target_bulk()}</option>
        {groups.map((g) =>
          g.choices.length ? (
            <optgroup key={g.kind} label={g.label}>
              {g.choices.map((c) => (
                <option key={targetKey(c.target)} value={targetKey(c.target)}>
                  {c.label}
                </option>
              ))}
            </optgroup>
          ) : null,
        )}
      </LabeledSelect>
      <fieldset className="flex min-w-0 flex-col gap-1">
        <legend className="mb-1 text-sm font-medium">{m.scan_price()}</legend>
        <div className="flex flex-wrap gap-1" role="radiogroup" aria-label={m.scan_price()}>
          {PRICE_MODES.map(([mode, text]) => (
            <label
              key={mode}
              className="cursor-pointer rounded-full border border-zinc-300 px-3 py-1.5 text-sm has-[:checked]:border-amber-500 has-[:checked]:bg-amber-50 has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-amber-500 dark:border-zinc-700 dark:has-[:checked]:bg-amber-400/10"
            >
              <input
                type="radio"
                name="scan-price-mode"
                value={mode}
                checked={pricing.mode === mode}
                onChange={() => onPricing({ mode })}
                className="sr-only"
              />
              {text()}
            </label>
          ))}
        </div>
      </fieldset>
      {pricing.mode !== "none" ? (
        <>
          {pricing.mode === "total" ? (
            <Field
              id="scan-price-total"
              label={m.scan_price_total_amount()}
              inputMode="decimal"
              value={pricing.total}
              onChange={(e) => onPricing({ total: e.target.value })}
              error={problem?.field === "total" ? m.scan_price_error() : null}
              hint={m.scan_price_total_hint()}
            />
          ) : (
            <p className="self-end text-sm text-zinc-600 dark:text-zinc-400">{m.scan_price_each_hint()}</p>
          )}
          <LabeledSelect
            id="scan-price-currency"
            label={m.scan_price_currency()}
            value={pricing.currency}
            onChange={(currency) => onPricing({ currency: currency as Pricing["currency"] })}
          >
            {currencies.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </LabeledSelect>
        </>
      ) : null}
      <LabeledSelect
        id="scan-acquired-how"
        label={m.scan_acquired_how()}
        value={paid ? "purchase" : acquisition.kind}
        disabled={paid}
        onChange={(kind) => onAcquisition({ kind: kind as Acquisition["kind"] })}
      >
        {ACQUISITION_KINDS.map((k) => (
          <option key={k} value={k}>
            {ACQUISITION_TEXT[k]()}
          </option>
        ))}
      </LabeledSelect>
      <Field
        id="scan-acquired-at"
        type="date"
        label={m.copy_field_acquired()}
        max={new Date().toISOString().slice(0, 10)}
        value={acquisition.acquiredAt}
        onChange={(e) => onAcquisition({ acquiredAt: e.target.value })}
        error={problem?.field === "acquiredAt" ? m.copy_error_acquired() : null}
      />
      <Field
        id="scan-seller"
        label={m.scan_seller()}
        maxLength={SELLER_MAX}
        value={acquisition.seller}
        onChange={(e) => onAcquisition({ seller: e.target.value })}
        className="sm:col-span-2"
      />
    </div>
  );
}
