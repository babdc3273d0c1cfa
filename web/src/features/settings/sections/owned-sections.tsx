import { address, ownMeetupSpot, paymentMethod } from "@quorvel/domain";
import { formatPhMobile } from "@quorvel/domain";
import { STORED_PAYMENT_METHOD_TYPES, WEEKDAYS } from "@quorvel/domain";
import { Field } from "@/components/ui";
import { OwnedList } from "../owned-list";
import { PlacePicker } from "@/components/place-picker";
import { SelectField } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";

// The longest text of each field the server keeps; the inputs stop there rather than be refused.
const ADDRESS_LIMITS = {
  label: 40,
  recipient: 80,
  postalCode: 4,
  street: 200,
  unit: 100,
  barangay: 100,
  landmark: 200,
} as const;
const PAYMENT_LIMITS = { label: 40, bankName: 60, accountName: 80 } as const;
const SPOT_LIMITS = { label: 40, place: 200, times: 80 } as const;

const str = (v: unknown) => (typeof v === "string" ? v : "");
const orNull = (v: string) => (v.trim() ? v : null);

type AddressDraft = {
  label: string;
  recipient: string;
  phone: string;
  street: string;
  unit: string;
  barangay: string;
  regionCode: string | null;
  provinceCode: string | null;
  cityCode: string | null;
  postalCode: string;
  landmark: string;
};
const emptyAddress: AddressDraft = {
  label: "",
  recipient: "",
  phone: "",
  street: "",
  unit: "",
  barangay: "",
  regionCode: null,
  provinceCode: null,
  cityCode: null,
  postalCode: "",
  landmark: "",
};

export function AddressesSection() {
  return (
    <OwnedList<AddressDraft>
      path="addresses"
      schema={address}
      empty={emptyAddress}
      emptyText={m.settings_addresses_empty()}
      fromRecord={(r) => ({
        label: str(r.label),
        recipient: str(r.recipient),
        phone: r.phone ? formatPhMobile(str(r.phone)) : "",
        street: str(r.street),
        unit: str(r.unit),
        barangay: str(r.barangay),
        regionCode: (r.regionCode as string) ?? null,
        provinceCode: (r.provinceCode as string) ?? null,
        cityCode: (r.cityCode as string) ?? null,
        postalCode: str(r.postalCode),
        landmark: str(r.landmark),
      })}
      toInput={(d) => ({
        ...d,
        regionCode: d.regionCode ?? "",
        cityCode: d.cityCode ?? "",
        unit: orNull(d.unit),
        barangay: orNull(d.barangay),
        landmark: orNull(d.landmark),
      })}
      summary={(r) => (
        <>
          <strong>{str(r.label)}</strong> · {str(r.recipient)} · {str(r.street)} {str(r.postalCode)}
          <br />
          <span className="text-zinc-600 dark:text-zinc-400">{r.phone ? formatPhMobile(str(r.phone)) : ""}</span>
        </>
      )}
      form={(d, set, e) => (
        <>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field
              label={m.settings_field_label()}
              name="address-label"
              value={d.label}
              onChange={(x) => set({ ...d, label: x.target.value })}
              error={e.label}
              maxLength={ADDRESS_LIMITS.label}
            />
            <Field
              label={m.settings_field_recipient()}
              name="address-recipient"
              value={d.recipient}
              onChange={(x) => set({ ...d, recipient: x.target.value })}
              error={e.recipient}
              maxLength={ADDRESS_LIMITS.recipient}
            />
            <Field
              label={m.settings_field_phone()}
              name="address-phone"
              value={d.phone}
              onChange={(x) => set({ ...d, phone: x.target.value })}
              error={e.phone}
              inputMode="tel"
              placeholder="0917 123 4567"
            />
            <Field
              label={m.settings_field_postal()}
              name="address-postal"
              value={d.postalCode}
              onChange={(x) => set({ ...d, postalCode: x.target.value })}
              error={e.postalCode}
              inputMode="numeric"
              maxLength={ADDRESS_LIMITS.postalCode}
            />
            <Field
              label={m.settings_field_street()}
              name="address-street"
              value={d.street}
              onChange={(x) => set({ ...d, street: x.target.value })}
              error={e.street}
              maxLength={ADDRESS_LIMITS.street}
            />
            <Field
              label={m.settings_field_unit()}
              name="address-unit"
              value={d.unit}
              onChange={(x) => set({ ...d, unit: x.target.value })}
              error={e.unit}
              maxLength={ADDRESS_LIMITS.unit}
            />
            <Field
              label={m.settings_field_barangay()}
              name="address-barangay"
              value={d.barangay}
              onChange={(x) => set({ ...d, barangay: x.target.value })}
              error={e.barangay}
              maxLength={ADDRESS_LIMITS.barangay}
            />
            <Field
              label={m.settings_field_landmark()}
              name="address-landmark"
              value={d.landmark}
              onChange={(x) => set({ ...d, landmark: x.target.value })}
              error={e.landmark}
              maxLength={ADDRESS_LIMITS.landmark}
            />
          </div>
          <PlacePicker name="address" value={d} onChange={(p) => set({ ...d, ...p })} />
          {e.regionCode || e.cityCode ? <p className="text-sm text-red-600">{m.error_place()}</p> : null}
        </>
      )}
    />
  );
}

type PaymentDraft = {
  type: (typeof STORED_PAYMENT_METHOD_TYPES)[number];
  label: string;
  accountName: string;
  account: string;
  bankName: string;
};
const PAYMENT_LABELS: Record<PaymentDraft["type"], () => string> = {
  gcash: m.payment_gcash,
  maya: m.payment_maya,
  bank_transfer: m.payment_bank_transfer,
  paypal: m.payment_paypal,
  other: m.payment_other,
};

export function PaymentMethodsSection() {
  return (
    <OwnedList<PaymentDraft>
      path="payment-methods"
      schema={paymentMethod}
      empty={{ type: "gcash", label: "", accountName: "", account: "", bankName: "" }}
      emptyText={m.settings_payments_empty()}
      fromRecord={(r) => ({
        type: (r.type as PaymentDraft["type"]) ?? "other",
        label: str(r.label),
        accountName: str(r.accountName),
        account: r.type === "gcash" || r.type === "maya" ? formatPhMobile(str(r.account)) : str(r.account),
        bankName: str(r.bankName),
      })}
      toInput={(d) => ({
        type: d.type,
        label: orNull(d.label),
        accountName: d.accountName,
        account: d.account,
        ...(d.type === "bank_transfer" ? { bankName: d.bankName } : {}),
      })}
      summary={(r) => (
        <>
          <strong>{PAYMENT_LABELS[r.type as PaymentDraft["type"]]?.() ?? str(r.type)}</strong>
          {r.label ? ` · ${str(r.label)}` : ""} · {str(r.accountName)} ·{" "}
          {r.type === "gcash" || r.type === "maya" ? formatPhMobile(str(r.account)) : str(r.account)}
        </>
      )}
      form={(d, set, e) => (
        <div className="grid gap-3 sm:grid-cols-2">
          <SelectField
            name="payment-type"
            label={m.settings_field_type()}
            value={d.type}
            onChange={(v) => set({ ...d, type: v as PaymentDraft["type"] })}
            options={STORED_PAYMENT_METHOD_TYPES.map((t): [string, string] => [t, PAYMENT_LABELS[t]()])}
          />
          <Field
            label={m.settings_field_label()}
            name="payment-label"
            value={d.label}
            onChange={(x) => set({ ...d, label: x.target.value })}
            error={e.label}
            maxLength={PAYMENT_LIMITS.label}
          />
          {d.type === "bank_transfer" ? (
            <Field
              label={m.settings_field_bank()}
              name="payment-bank"
              value={d.bankName}
              onChange={(x) => set({ ...d, bankName: x.target.value })}
              error={e.bankName}
              maxLength={PAYMENT_LIMITS.bankName}
            />
          ) : null}
          <Field
            label={m.settings_field_account_name()}
            name="payment-account-name"
            value={d.accountName}
            onChange={(x) => set({ ...d, accountName: x.target.value })}
            error={e.accountName}
            maxLength={PAYMENT_LIMITS.accountName}
          />
          <Field
            label={
              d.type === "gcash" || d.type === "maya"
                ? m.settings_field_phone()
                : d.type === "paypal"
                  ? m.settings_field_paypal()
                  : m.settings_field_account()
            }
            name="payment-account"
            value={d.account}
            onChange={(x) => set({ ...d, account: x.target.value })}
            error={e.account}
          />
        </div>
      )}
    />
  );
}

type SpotDraft = {
  label: string;
  place: string;
  regionCode: string | null;
  provinceCode: string | null;
  cityCode: string | null;
  days: string[];
  times: string;
};

export function MeetupSpotsSection() {
  return (
    <OwnedList<SpotDraft>
      path="meetup-spots"
      schema={ownMeetupSpot}
      hasDefault={false}
      empty={{ label: "", place: "", regionCode: null, provinceCode: null, cityCode: null, days: [], times: "" }}
      emptyText={m.settings_spots_empty()}
      fromRecord={(r) => ({
        label: str(r.label),
        place: str(r.place),
        regionCode: (r.regionCode as string) ?? null,
        provinceCode: (r.provinceCode as string) ?? null,
        cityCode: (r.cityCode as string) ?? null,
        days: Array.isArray(r.days) ? (r.days as string[]) : [],
        times: str(r.times),
      })}
      toInput={(d) => ({ ...d, regionCode: d.regionCode ?? "", cityCode: d.cityCode ?? "", times: orNull(d.times) })}
      summary={(r) => (
        <>
          <strong>{str(r.label)}</strong> · {str(r.place)}
          {Array.isArray(r.days) && r.days.length ? ` · ${(r.days as string[]).join(", ")}` : ""}
          {r.times ? ` · ${str(r.times)}` : ""}
        </>
      )}
      form={(d, set, e) => (
        <>
          <div className="grid gap-3 sm:grid-cols-2">
            <Field
              label={m.settings_field_label()}
              name="spot-label"
              value={d.label}
              onChange={(x) => set({ ...d, label: x.target.value })}
              error={e.label}
              maxLength={SPOT_LIMITS.label}
            />
            <Field
              label={m.settings_field_place()}
              name="spot-place"
              value={d.place}
              onChange={(x) => set({ ...d, place: x.target.value })}
              error={e.place}
              maxLength={SPOT_LIMITS.place}
            />
            <Field
              label={m.settings_field_times()}
              name="spot-times"
              value={d.times}
              onChange={(x) => set({ ...d, times: x.target.value })}
              error={e.times}
              maxLength={SPOT_LIMITS.times}
            />
          </div>
          <PlacePicker name="spot" value={d} onChange={(p) => set({ ...d, ...p })} />
          <fieldset className="flex flex-wrap gap-3 text-sm">
            <legend className="mb-1 font-medium">{m.settings_field_days()}</legend>
            {WEEKDAYS.map((day) => (
              <label key={day} className="flex items-center gap-1 capitalize">
                <input
                  type="checkbox"
                  checked={d.days.includes(day)}
                  onChange={(x) =>
                    set({ ...d, days: x.target.checked ? [...d.days, day] : d.days.filter((v) => v !== day) })
                  }
                />
                {day}
              </label>
            ))}
          </fieldset>
        </>
      )}
    />
  );
}
