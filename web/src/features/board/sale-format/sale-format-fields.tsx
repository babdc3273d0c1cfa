// The sale format inputs of the offer and bundle forms: the four formats, and for each the
// settings it needs (limit per person, tier prices and timer, bids and end, time to pay).
import { useQuery } from "@tanstack/react-query";
import { SALE_FORMATS } from "@quorvel/domain";
import { useEffect, useState } from "react";
import { Button, Field } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { saleFormatDescription, saleFormatName } from "../format";
import { suggestedEndQueryOptions } from "../api";
import { timeText } from "./clock";
import {
  localInput,
  MAX_PER_PERSON_MAX,
  MIN_RATINGS_MAX,
  PAY_WITHIN_HOURS,
  type SaleDraft,
  TIMER_HOURS,
} from "./form-model";

const selectClass =
  "w-full min-w-0 rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900 aria-[invalid=true]:border-red-500";

/** The hour now, so that the suggested end is read once an hour. */
const thisHour = () => {
  const at = new Date();
  at.setUTCMinutes(0, 0, 0);
  return at.toISOString();
};

export function SaleFormatFields({
  idPrefix,
  draft,
  onChange,
  errors,
}: {
  idPrefix: string;
  draft: SaleDraft;
  onChange: (next: SaleDraft) => void;
  /** Errors by field, with the sale's fields named "sale" and "sale.{field}". */
  errors: Record<string, string>;
}) {
  const set = <K extends keyof SaleDraft>(key: K, value: SaleDraft[K]) => onChange({ ...draft, [key]: value });
  const id = (name: string) => `${idPrefix}-sale-${name}`;
  const err = (name: string) => errors[`sale.${name}`];
  const timed = draft.format !== "fixed";
  return (
    <fieldset className="flex flex-col gap-3">
      <legend className="mb-1 text-sm font-medium">{m.sale_format_label()}</legend>
      <div className="grid gap-2 sm:grid-cols-2">
        {SALE_FORMATS.map((format) => (
          <label
            key={format}
            className="flex cursor-pointer flex-col gap-0.5 rounded-lg border border-zinc-300 px-3 py-2 text-sm has-[:checked]:border-amber-500 has-[:checked]:bg-amber-50 has-[:focus-visible]:outline-2 has-[:focus-visible]:outline-amber-500 dark:border-zinc-700 dark:has-[:checked]:bg-amber-400/10"
          >
            <span className="flex items-center gap-2 font-semibold">
              <input
                type="radio"
                name={id("format")}
                value={format}
                checked={draft.format === format}
                onChange={() => set("format", format)}
                aria-label={saleFormatName(format)}
                aria-describedby={id(`format-${format}-text`)}
                className="accent-amber-500"
              />
              {saleFormatName(format)}
            </span>
            <span id={id(`format-${format}-text`)} className="text-xs text-zinc-600 dark:text-zinc-400">
              {saleFormatDescription(format)}
            </span>
          </label>
        ))}
      </div>
      {errors.sale ? <p className="text-sm text-red-600 dark:text-red-400">{errors.sale}</p> : null}

      {draft.format === "mine" ? (
        <>
          <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.sale_field_price_note()}</p>
          <Field
            id={id("maxPerPerson")}
            name="maxPerPerson"
            label={m.sale_field_max_per_person()}
            inputMode="numeric"
            type="number"
            min={1}
            max={MAX_PER_PERSON_MAX}
            value={draft.maxPerPerson}
            error={err("maxPerPerson")}
            onChange={(e) => set("maxPerPerson", e.target.value)}
          />
        </>
      ) : null}

      {draft.format === "dsb" ? (
        <>
          <div className="grid gap-3 sm:grid-cols-3">
            {(["dibsPrice", "stealPrice", "buyoutPrice"] as const).map((key) => (
              <Field
                key={key}
                id={id(key)}
                name={key}
                inputMode="decimal"
                label={
                  key === "dibsPrice"
                    ? m.sale_field_dibs()
                    : key === "stealPrice"
                      ? m.sale_field_steal()
                      : m.sale_field_buyout()
                }
                value={draft[key]}
                error={err(key)}
                onChange={(e) => set(key, e.target.value)}
              />
            ))}
          </div>
          <Choice
            id={id("timerHours")}
            label={m.sale_field_timer()}
            values={TIMER_HOURS}
            value={draft.timerHours}
            error={err("timerHours")}
            onChange={(v) => set("timerHours", v)}
          />
        </>
      ) : null}

      {draft.format === "auction" ? <AuctionFields draft={draft} set={set} id={id} err={err} /> : null}

      {timed ? (
        <>
          <Choice
            id={id("payWithinHours")}
            label={m.sale_field_pay_within()}
            values={PAY_WITHIN_HOURS}
            value={draft.payWithinHours}
            error={err("payWithinHours")}
            onChange={(v) => set("payWithinHours", v)}
          />
          <div className="grid gap-3 sm:grid-cols-2">
            <label className="flex items-center gap-2 text-sm">
              <input
                type="checkbox"
                checked={draft.friendsOnly}
                onChange={(e) => set("friendsOnly", e.target.checked)}
                className="accent-amber-500"
              />
              {m.sale_field_friends_only()}
            </label>
            <Field
              id={id("minRatings")}
              name="minRatings"
              type="number"
              inputMode="numeric"
              min={0}
              max={MIN_RATINGS_MAX}
              label={m.sale_field_min_ratings()}
              value={draft.minRatings}
              error={err("minRatings")}
              onChange={(e) => set("minRatings", e.target.value)}
            />
          </div>
        </>
      ) : null}
    </fieldset>
  );
}

function AuctionFields({
  draft,
  set,
  id,
  err,
}: {
  draft: SaleDraft;
  set: <K extends keyof SaleDraft>(key: K, value: SaleDraft[K]) => void;
  id: (name: string) => string;
  err: (name: string) => string | undefined;
}) {
  const [from] = useState(thisHour);
  const suggested = useQuery(suggestedEndQueryOptions(from));
  const suggestion = suggested.data ? localInput(suggested.data) : null;
  // A new auction starts with the suggested end; the seller may change it.
  useEffect(() => {
    if (suggestion && !draft.endsAt) set("endsAt", suggestion);
  }, [suggestion, draft.endsAt, set]);
  return (
    <>
      <div className="grid gap-3 sm:grid-cols-2">
        <Field
          id={id("startBid")}
          name="startBid"
          inputMode="decimal"
          label={m.sale_field_start_bid()}
          value={draft.startBid}
          error={err("startBid")}
          onChange={(e) => set("startBid", e.target.value)}
        />
        <Field
          id={id("increment")}
          name="increment"
          inputMode="decimal"
          label={m.sale_field_increment()}
          value={draft.increment}
          error={err("increment")}
          onChange={(e) => set("increment", e.target.value)}
        />
        <Field
          id={id("buyNowPrice")}
          name="buyNowPrice"
          inputMode="decimal"
          label={m.sale_field_buy_now()}
          value={draft.buyNowPrice}
          error={err("buyNowPrice")}
          onChange={(e) => set("buyNowPrice", e.target.value)}
        />
        <Field
          id={id("reservePrice")}
          name="reservePrice"
          inputMode="decimal"
          label={m.sale_field_reserve()}
          hint={m.sale_field_reserve_hint()}
          value={draft.reservePrice}
          error={err("reservePrice")}
          onChange={(e) => set("reservePrice", e.target.value)}
        />
      </div>
      <div className="flex flex-col gap-1">
        <Field
          id={id("endsAt")}
          name="endsAt"
          type="datetime-local"
          label={m.sale_field_ends_at()}
          value={draft.endsAt}
          error={err("endsAt")}
          onChange={(e) => set("endsAt", e.target.value)}
        />
        {suggested.data && suggestion !== draft.endsAt ? (
          <p className="flex flex-wrap items-center gap-2 text-xs text-zinc-600 dark:text-zinc-400">
            {m.sale_field_suggested({ time: timeText(suggested.data) })}
            <Button type="button" variant="ghost" className="px-2 py-1" onClick={() => set("endsAt", suggestion ?? "")}>
              {m.sale_use_suggested()}
            </Button>
          </p>
        ) : null}
      </div>
    </>
  );
}

function Choice<T extends number>({
  id,
  label,
  values,
  value,
  error,
  onChange,
}: {
  id: string;
  label: string;
  values: readonly T[];
  value: number;
  error?: string;
  onChange: (value: T) => void;
}) {
  return (
    <div className="flex flex-col gap-1">
      <label htmlFor={id} className="text-sm font-medium">
        {label}
      </label>
      <select
        id={id}
        value={value}
        onChange={(e) => onChange(Number(e.target.value) as T)}
        className={selectClass}
        aria-invalid={error ? true : undefined}
        aria-describedby={error ? `${id}-error` : undefined}
      >
        {values.map((v) => (
          <option key={v} value={v}>
            {m.sale_hours({ hours: String(v) })}
          </option>
        ))}
      </select>
      {error ? (
        <p id={`${id}-error`} className="text-sm text-red-600 dark:text-red-400">
          {error}
        </p>
      ) : null}
    </div>
  );
}
