// The fields an offer and a bundle share: title, price, delivery, payment and place. The
// lines (which copies, how many) are the caller's, shown above through `children`.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, type ReactNode } from "react";
import { Button, ErrorText, Field } from "@/components/ui";
import { Labeled } from "@/components/ui/labeled";
import { CURRENCIES, DELIVERIES, PAYMENT_METHOD_TYPES, SHIPPING_PAYERS, currencyPickerOrder } from "@quorvel/domain";
import { metaQueryOptions } from "@/lib/meta";
import { sessionQueryOptions } from "@/features/session";
import { PlacePicker } from "@/components/place-picker";
import { deliveryName, paymentName, SaleFormatFields, shippingPayerName } from "@/features/board";
import { m } from "@/paraglide/messages.js";
import {
  MEETUP_SPOTS_MAX_LENGTH,
  OFFER_DESCRIPTION_MAX_LENGTH,
  OFFER_TITLE_MAX_LENGTH,
  type FieldErrors,
  type OfferDraft,
} from "./offer-form-model";

export const inputClass =
  "w-full min-w-0 rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm placeholder:text-zinc-500 dark:border-zinc-700 dark:bg-zinc-900 dark:placeholder:text-zinc-400 aria-[invalid=true]:border-red-500";

/** The currency the user prices in: their profile's, else the edition's. */
export function useOwnCurrency(): string {
  const { data: session } = useQuery(sessionQueryOptions);
  const { data: meta } = useQuery(metaQueryOptions);
  return (session?.me?.profile.currency as string | undefined) ?? meta?.currency ?? "PHP";
}

function FieldError({ id, error }: { id: string; error?: string }) {
  return error ? (
    <p id={`${id}-error`} className="text-sm text-red-600 dark:text-red-400">
      {error}
    </p>
  ) : null;
}

export function OfferFields({
  idPrefix,
  draft,
  onChange,
  errors,
  children,
  formError,
  busy,
  submitLabel,
  onCancel,
  onSubmit,
}: {
  idPrefix: string;
  draft: OfferDraft;
  onChange: (next: OfferDraft) => void;
  errors: FieldErrors;
  children?: ReactNode;
  formError?: string | null;
  busy: boolean;
  submitLabel: string;
  onCancel?: () => void;
  onSubmit: () => void;
}) {
  const { data: meta } = useQuery(metaQueryOptions);
  const own = useOwnCurrency();
  const currencies = currencyPickerOrder(meta?.edition ?? "ph", own, CURRENCIES);
  const set = <K extends keyof OfferDraft>(key: K, value: OfferDraft[K]) => onChange({ ...draft, [key]: value });
  const id = (name: string) => `${idPrefix}-${name}`;
  const invalid = (name: string) =>
    errors[name] ? { "aria-invalid": true, "aria-describedby": `${id(name)}-error` } : {};
  const form = useRef<HTMLFormElement>(null);
  // After a refusal the first marked field takes the focus, so that the reason is read out
  // and in view even when the form is scrolled to its button.
  useEffect(() => {
    if (Object.keys(errors).length) form.current?.querySelector<HTMLElement>('[aria-invalid="true"]')?.focus();
  }, [errors]);
  const togglePayment = (tag: string) =>
    set(
      "paymentTags",
      draft.paymentTags.includes(tag) ? draft.paymentTags.filter((t) => t !== tag) : [...draft.paymentTags, tag],
    );

  return (
    <form
      ref={form}
      noValidate
      className="flex flex-col gap-5"
      onSubmit={(event) => {
        event.preventDefault();
        onSubmit();
      }}
    >
      {children}
      <Field
        id={id("title")}
        name="title"
        label={m.offer_field_title()}
        value={draft.title}
        maxLength={OFFER_TITLE_MAX_LENGTH}
        error={errors.title}
        onChange={(e) => set("title", e.target.value)}
      />
      <div className="grid gap-4 sm:grid-cols-[minmax(0,1fr)_10rem]">
        <Field
          id={id("amount")}
          name="amount"
          label={m.offer_field_amount()}
          inputMode="decimal"
          value={draft.amount}
          error={errors.amount}
          hint={m.offer_field_amount_hint()}
          onChange={(e) => set("amount", e.target.value)}
        />
        <Labeled htmlFor={id("currency")} label={m.offer_field_currency()}>
          <select
            id={id("currency")}
            value={draft.currency}
            onChange={(e) => set("currency", e.target.value)}
            className={inputClass}
            {...invalid("currency")}
          >
            {currencies.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </select>
          <FieldError id={id("currency")} error={errors.currency} />
        </Labeled>
      </div>

      <SaleFormatFields idPrefix={idPrefix} draft={draft.sale} onChange={(sale) => set("sale", sale)} errors={errors} />

      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-sm font-medium">{m.board_delivery()}</legend>
        <div className="flex flex-wrap gap-2">
          {DELIVERIES.map((d) => (
            <label
              key={d}
              className="flex cursor-pointer items-center gap-2 rounded-lg border border-zinc-300 px-3 py-2 text-sm has-[:checked]:border-amber-500 has-[:checked]:bg-amber-50 dark:border-zinc-700 dark:has-[:checked]:bg-amber-400/10"
            >
              <input
                type="radio"
                name={id("delivery")}
                value={d}
                checked={draft.delivery === d}
                onChange={() => set("delivery", d)}
                className="accent-amber-500"
              />
              {deliveryName(d)}
            </label>
          ))}
        </div>
        <FieldError id={id("delivery")} error={errors.delivery} />
      </fieldset>

      {draft.delivery !== "meetup" ? (
        <Labeled htmlFor={id("shippingPaidBy")} label={m.offer_field_shipping()}>
          <select
            id={id("shippingPaidBy")}
            value={draft.shippingPaidBy}
            onChange={(e) => set("shippingPaidBy", e.target.value)}
            className={inputClass}
            {...invalid("shippingPaidBy")}
          >
            {SHIPPING_PAYERS.map((p) => (
              <option key={p} value={p}>
                {shippingPayerName(p)}
              </option>
            ))}
          </select>
          <FieldError id={id("shippingPaidBy")} error={errors.shippingPaidBy} />
        </Labeled>
      ) : null}

      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-sm font-medium">{m.board_payment()}</legend>
        <div className="flex flex-wrap gap-2">
          {PAYMENT_METHOD_TYPES.map((tag) => (
            <label
              key={tag}
              className="flex cursor-pointer items-center gap-2 rounded-full border border-zinc-300 px-3 py-1.5 text-sm has-[:checked]:border-amber-500 has-[:checked]:bg-amber-50 dark:border-zinc-700 dark:has-[:checked]:bg-amber-400/10"
            >
              <input
                type="checkbox"
                checked={draft.paymentTags.includes(tag)}
                onChange={() => togglePayment(tag)}
                className="accent-amber-500"
              />
              {paymentName(tag)}
            </label>
          ))}
        </div>
        <FieldError id={id("paymentTags")} error={errors.paymentTags} />
      </fieldset>

      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-sm font-medium">{m.offer_field_location()}</legend>
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.offer_field_location_hint()}</p>
        <PlacePicker
          name={id("place")}
          value={{
            regionCode: draft.regionCode || null,
            provinceCode: draft.provinceCode || null,
            cityCode: draft.cityCode || null,
          }}
          onChange={(place) =>
            onChange({
              ...draft,
              regionCode: place.regionCode ?? "",
              provinceCode: place.provinceCode ?? "",
              cityCode: place.cityCode ?? "",
            })
          }
        />
        <FieldError id={id("place")} error={errors.regionCode ?? errors.provinceCode ?? errors.cityCode} />
      </fieldset>

      {draft.delivery !== "shipping" ? (
        <Labeled htmlFor={id("meetupSpots")} label={m.board_meetup_spots()}>
          <textarea
            id={id("meetupSpots")}
            rows={2}
            maxLength={MEETUP_SPOTS_MAX_LENGTH}
            value={draft.meetupSpots}
            onChange={(e) => set("meetupSpots", e.target.value)}
            className={inputClass}
            placeholder={m.offer_field_meetup_placeholder()}
            {...invalid("meetupSpots")}
          />
          <FieldError id={id("meetupSpots")} error={errors.meetupSpots} />
        </Labeled>
      ) : null}

      <Labeled htmlFor={id("description")} label={m.board_description()}>
        <textarea
          id={id("description")}
          rows={4}
          maxLength={OFFER_DESCRIPTION_MAX_LENGTH}
          value={draft.description}
          onChange={(e) => set("description", e.target.value)}
          className={inputClass}
          {...invalid("description")}
        />
        <p className="self-end text-xs tabular-nums text-zinc-600 dark:text-zinc-400">
          {draft.description.length} / {OFFER_DESCRIPTION_MAX_LENGTH}
        </p>
        <FieldError id={id("description")} error={errors.description} />
      </Labeled>

      {formError ? <ErrorText>{formError}</ErrorText> : null}
      <div className="flex flex-wrap justify-end gap-2">
        {onCancel ? (
          <Button type="button" variant="secondary" onClick={onCancel}>
            {m.mycards_cancel()}
          </Button>
        ) : null}
        <Button type="submit" busy={busy}>
          {submitLabel}
        </Button>
      </div>
    </form>
  );
}

/** A message for a refusal that is not about one field. */
export function offerFailure(error: unknown): string {
  const code = (error as { code?: string } | null)?.code;
  if (code === "username_required") return m.offer_error_username();
  if (code === "network") return m.mycards_error_network();
  if (code === "forbidden") return m.offer_error_forbidden();
  if (code === "conflict") return m.offer_error_not_active();
  return m.offer_error_failed();
}
