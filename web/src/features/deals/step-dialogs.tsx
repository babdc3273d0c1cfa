// Dialogs of the steps that hand cards over: how, for what shipping fee, to which address,
// with which courier, and the handover photos.
import { useQuery } from "@tanstack/react-query";
import { Link } from "@tanstack/react-router";
import { useState } from "react";
import { buyerShippingShare, COURIERS, DEAL_PHOTOS_PER_UPLOAD } from "@quorvel/domain";
import { Button, ErrorText, Field, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { LabeledSelect } from "@/components/ui/select-field";
import { ownedQueryOptions } from "@/features/settings/api";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { type Deal, feeSuggestionsQueryOptions } from "./api";
import { Choice, DialogButtons } from "./dialog-parts";
import { counterpartName } from "./texts";
import { useStep } from "./use-step";

export interface DialogProps {
  deal: Deal;
  onClose: () => void;
}

const SHIPPING_COURIERS = [
  "jnt",
  "lbc",
  "ninjavan",
  "flash",
  "lalamove",
  "grab_express",
  "2go",
  "jrs",
  "xde",
  "phlpost",
  "spx",
  "gogo",
  "other",
] as const;
export const courierName = (code: string) => COURIERS.find((c) => c.id === code)?.name ?? code;

/** A local date-time field's value as an ISO time, or null when it is empty or not a time. */
const localToIso = (value: string) => {
  if (!value) return null;
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? null : time.toISOString();
};
export const isoToLocal = (value: Date | string | null | undefined) => {
  if (!value) return "";
  const d = new Date(value);
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
};

export function MeetupFields({
  place,
  time,
  onPlace,
  onTime,
  timeError,
}: {
  place: string;
  time: string;
  onPlace: (v: string) => void;
  onTime: (v: string) => void;
  timeError?: string | null;
}) {
  return (
    <>
      <Field
        label={m.deals_place()}
        hint={m.deals_place_hint()}
        name="place"
        value={place}
        maxLength={200}
        onChange={(e) => onPlace(e.target.value)}
      />
      <Field
        label={m.deals_meetup_time()}
        name="meetupAt"
        type="datetime-local"
        value={time}
        error={timeError}
        onChange={(e) => onTime(e.target.value)}
      />
    </>
  );
}

export function DeliveryDialog({ deal, onClose }: DialogProps) {
  const [mode, setMode] = useState<"meetup" | "shipping">(deal.deliveryMode ?? "meetup");
  const [place, setPlace] = useState(deal.meetup?.place ?? "");
  const [time, setTime] = useState(isoToLocal(deal.meetup?.at));
  const step = useStep(deal, onClose);
  const at = localToIso(time);
  const past = at !== null && Date.parse(at) <= Date.now();
  return (
    <Modal
      open
      title={m.deals_act_set_delivery()}
      description={m.deals_delivery_text({ name: counterpartName(deal) })}
      onClose={onClose}
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (past) return;
          const body =
            mode === "shipping" ? { mode } : { mode, place: place.trim() || null, ...(at ? { meetupAt: at } : {}) };
          step.send({ path: ["delivery"], body });
        }}
      >
        <Choice
          legend={m.deals_act_set_delivery()}
          value={mode}
          options={[
            { value: "meetup", label: m.deals_mode_meetup() },
            { value: "shipping", label: m.deals_mode_shipping() },
          ]}
          onChange={setMode}
        />
        {mode === "meetup" ? (
          <MeetupFields
            place={place}
            time={time}
            onPlace={setPlace}
            onTime={setTime}
            timeError={past ? m.deals_time_future() : null}
          />
        ) : null}
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons label={m.deals_save()} busy={step.busy} disabled={past} onCancel={onClose} />
      </form>
    </Modal>
  );
}

export function FeeDialog({ deal, onClose }: DialogProps) {
  const [paidBy, setPaidBy] = useState<"buyer" | "split" | "seller">(deal.shipping?.paidBy ?? "buyer");
  const [fee, setFee] = useState(deal.shipping?.fee ? String(deal.shipping.fee.amount) : "");
  const [courier, setCourier] = useState("");
  const suggestions = useQuery(feeSuggestionsQueryOptions(deal.id));
  const step = useStep(deal, onClose);
  const currency = deal.total.currency;
  const amount = fee.trim() === "" ? (paidBy === "seller" ? 0 : null) : Number(fee);
  const valid = amount !== null && Number.isFinite(amount) && amount >= 0 && amount <= 100_000;
  const share = valid ? buyerShippingShare(amount, paidBy) : 0;
  const money = (n: number) => formatMoney(n, currency);
  return (
    <Modal open title={m.deals_act_set_fee()} description={m.deals_fee_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (valid) step.send({ path: ["shipping-fee"], body: { amount, paidBy, ...(courier ? { courier } : {}) } });
        }}
      >
        <Choice
          legend={m.deals_fee_paid_by()}
          value={paidBy}
          options={[
            { value: "buyer", label: m.deals_fee_buyer() },
            { value: "split", label: m.deals_fee_split() },
            { value: "seller", label: m.deals_fee_seller() },
          ]}
          onChange={setPaidBy}
        />
        <Field
          label={m.deals_fee_amount({ currency })}
          hint={m.deals_fee_hint()}
          name="fee"
          type="number"
          min={0}
          step="0.01"
          inputMode="decimal"
          value={fee}
          onChange={(e) => setFee(e.target.value)}
        />
        {valid ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">
            {m.deals_fee_sum({
              price: money(deal.total.amount),
              share: money(share),
              total: money(deal.total.amount + share),
            })}
          </p>
        ) : null}
        {suggestions.data?.length ? (
          <div className="flex flex-col gap-1 text-sm">
            <span className="font-medium">{m.deals_fee_last()}</span>
            <div className="flex flex-wrap gap-2">
              {suggestions.data.map((s) => (
                <button
                  key={`${s.courier}-${s.fee}-${s.otherRegion}`}
                  type="button"
                  className="rounded-full border border-zinc-300 px-3 py-1 hover:bg-zinc-50 dark:border-zinc-700 dark:hover:bg-zinc-800"
                  onClick={() => {
                    setFee(String(s.fee));
                    setCourier(s.courier ?? "");
                  }}
                >
                  {[
                    s.courier ? courierName(s.courier) : null,
                    money(s.fee),
                    s.otherRegion ? m.deals_fee_other_region() : null,
                  ]
                    .filter(Boolean)
                    .join(" · ")}
                </button>
              ))}
            </div>
          </div>
        ) : null}
        <LabeledSelect id="deal-fee-courier" label={m.deals_fee_courier()} value={courier} onChange={setCourier}>
          <option value="">{m.deals_fee_courier_later()}</option>
          {SHIPPING_COURIERS.filter((c) => c !== "other").map((c) => (
            <option key={c} value={c}>
              {courierName(c)}
            </option>
          ))}
        </LabeledSelect>
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons label={m.deals_save()} busy={step.busy} disabled={!valid} onCancel={onClose} />
      </form>
    </Modal>
  );
}

/** Picks pictures from the device; they are sent when the dialog is saved. */
function PhotoPicker({ files, onFiles }: { files: File[]; onFiles: (files: File[]) => void }) {
  return (
    <label className="flex cursor-pointer flex-col gap-1 text-sm font-medium">
      <span className="inline-flex w-fit items-center rounded-lg border border-zinc-300 px-3 py-2 dark:border-zinc-700">
        {files.length ? m.deals_photos_picked({ count: String(files.length) }) : m.deals_photos_pick()}
      </span>
      <input
        type="file"
        accept="image/*"
        multiple
        className="sr-only"
        onChange={(e) => onFiles([...(e.target.files ?? [])].slice(0, DEAL_PHOTOS_PER_UPLOAD))}
      />
    </label>
  );
}

export function ShippedDialog({ deal, onClose }: DialogProps) {
  const [courier, setCourier] = useState<string>("jnt");
  const [courierText, setCourierText] = useState("");
  const [tracking, setTracking] = useState("");
  const [files, setFiles] = useState<File[]>([]);
  const step = useStep(deal, onClose);
  const own = deal.shipping?.photos.filter((p) => p.mine && p.role === "sender").length ?? 0;
  const required = !!deal.shipping?.photosRequired;
  const ready = (courier !== "other" || courierText.trim().length > 0) && (!required || own + files.length > 0);
  const ship = () =>
    step.send({
      path: ["shipped"],
      body: {
        courier,
        ...(courier === "other" ? { courierName: courierText.trim() } : {}),
        ...(tracking.trim() ? { trackingNumber: tracking.trim() } : {}),
      },
    });
  // New photos go first; the shipping step follows once they are stored.
  const photos = useStep(deal, () => {
    setFiles([]);
    ship();
  });
  return (
    <Modal
      open
      title={m.deals_act_shipped()}
      description={m.deals_shipped_text({ name: counterpartName(deal) })}
      onClose={onClose}
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (!ready) return;
          if (files.length) photos.send({ path: ["photos"], body: { photo: files }, notice: m.deals_photos_added() });
          else ship();
        }}
      >
        <LabeledSelect id="deal-courier" label={m.deals_courier()} value={courier} onChange={setCourier}>
          {SHIPPING_COURIERS.map((c) => (
            <option key={c} value={c}>
              {courierName(c)}
            </option>
          ))}
        </LabeledSelect>
        {courier === "other" ? (
          <Field
            label={m.deals_courier_name()}
            name="courierName"
            maxLength={60}
            value={courierText}
            onChange={(e) => setCourierText(e.target.value)}
          />
        ) : null}
        <Field
          label={m.deals_tracking_number()}
          name="trackingNumber"
          maxLength={40}
          value={tracking}
          onChange={(e) => setTracking(e.target.value)}
        />
        <div className="flex flex-col gap-2 text-sm">
          <span className={required ? "text-zinc-900 dark:text-zinc-100" : "font-medium"}>
            {required
              ? m.deals_photos_required({ amount: formatMoney(deal.shipping?.photosMinPhp ?? 0, "PHP") })
              : m.deals_photos_optional()}
          </span>
          {own ? (
            <span className="text-zinc-600 dark:text-zinc-400">{m.deals_photos_stored({ count: String(own) })}</span>
          ) : null}
          <PhotoPicker files={files} onFiles={setFiles} />
        </div>
        {photos.error || step.error ? <ErrorText>{photos.error ?? step.error}</ErrorText> : null}
        {photos.busy ? <Spinner /> : null}
        <DialogButtons
          label={m.deals_act_shipped()}
          busy={step.busy || photos.busy}
          disabled={!ready}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}

export function PhotosDialog({ deal, onClose }: DialogProps) {
  const role = deal.role === "seller" ? "sender" : "recipient";
  const [files, setFiles] = useState<File[]>([]);
  const step = useStep(deal, onClose);
  const remove = useStep(deal);
  const own = deal.shipping?.photos.filter((p) => p.mine && p.role === role) ?? [];
  return (
    <Modal
      open
      title={role === "sender" ? m.deals_act_add_photos_sender() : m.deals_act_add_photos_recipient()}
      description={role === "sender" ? m.deals_photos_sender_text() : m.deals_photos_recipient_text()}
      onClose={onClose}
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (files.length) step.send({ path: ["photos"], body: { photo: files }, notice: m.deals_photos_added() });
        }}
      >
        {own.length ? (
          <ul className="flex flex-wrap gap-2 text-sm">
            {own.map((p, i) => (
              <li
                key={p.id}
                className="flex items-center gap-2 rounded-lg border border-zinc-200 px-2 py-1 dark:border-zinc-700"
              >
                #{i + 1}
                <Button
                  type="button"
                  variant="ghost"
                  className="px-2 py-1"
                  aria-label={m.deals_photo_remove()}
                  busy={remove.busy}
                  onClick={() =>
                    remove.send({ path: ["photos", p.id], method: "delete", notice: m.deals_done_updated() })
                  }
                >
                  ×
                </Button>
              </li>
            ))}
          </ul>
        ) : null}
        <PhotoPicker files={files} onFiles={setFiles} />
        {step.error || remove.error ? <ErrorText>{step.error ?? remove.error}</ErrorText> : null}
        <DialogButtons label={m.deals_save()} busy={step.busy} disabled={!files.length} onCancel={onClose} />
      </form>
    </Modal>
  );
}

export function AddressDialog({ deal, onClose }: DialogProps) {
  const addresses = useQuery(ownedQueryOptions("addresses"));
  const complete = (a: Record<string, unknown>) => !!a.phone && !!a.postalCode;
  const list = addresses.data ?? [];
  const [chosen, setChosen] = useState<string | null>(null);
  const selected = chosen ?? list.find((a) => complete(a))?.id ?? null;
  const step = useStep(deal, onClose);
  return (
    <Modal
      open
      title={m.deals_act_share_address()}
      description={m.deals_address_text({ name: counterpartName(deal) })}
      onClose={onClose}
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (selected)
            step.send({ path: ["address"], body: { addressId: selected }, notice: m.deals_address_shared() });
        }}
      >
        {addresses.isPending ? (
          <Spinner />
        ) : list.length ? (
          <fieldset className="flex flex-col gap-2">
            <legend className="sr-only">{m.deals_act_share_address()}</legend>
            {list.map((a) => {
              const ok = complete(a);
              return (
                <label
                  key={a.id}
                  className={`flex gap-2 rounded-lg border p-3 text-sm ${ok ? "border-zinc-300 dark:border-zinc-700" : "border-dashed border-zinc-300 opacity-70 dark:border-zinc-700"}`}
                >
                  <input
                    type="radio"
                    name="address"
                    disabled={!ok}
                    checked={selected === a.id}
                    onChange={() => setChosen(a.id)}
                  />
                  <span className="flex flex-col">
                    <span className="font-semibold">
                      {String(a.label ?? "")} {a.isDefault ? `· ${m.deals_address_default()}` : ""}
                      {ok ? "" : ` · ${m.deals_address_incomplete()}`}
                    </span>
                    <span>{String(a.recipient ?? "")}</span>
                    <span className="text-zinc-600 dark:text-zinc-400">
                      {[a.street, a.postalCode].filter(Boolean).map(String).join(", ")}
                    </span>
                    {ok ? null : (
                      <Link className="font-semibold underline" to="/settings">
                        {a.postalCode ? m.deals_address_add_mobile() : m.deals_address_add_postal()}
                      </Link>
                    )}
                  </span>
                </label>
              );
            })}
          </fieldset>
        ) : (
          <p className="text-sm">
            {m.deals_address_none()}{" "}
            <Link className="font-semibold underline" to="/settings">
              {m.deals_address_add()}
            </Link>
          </p>
        )}
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.deals_address_foot()}</p>
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons label={m.deals_act_share_address()} busy={step.busy} disabled={!selected} onCancel={onClose} />
      </form>
    </Modal>
  );
}
