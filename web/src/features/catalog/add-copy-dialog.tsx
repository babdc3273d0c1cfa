// "Add to my cards": one lot of copies of an item, with its variant, condition, language,
// quantity and what was paid for it.
import { useRef, useState } from "react";
import { Button, ErrorText, Field } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { CARD_CONDITIONS, CARD_LANGUAGES, currencyPickerOrder, SEALED_CONDITIONS } from "@quorvel/domain";
import { Modal } from "@/components/ui/modal";
import { ApiError } from "@/lib/api/client";
import { LabeledSelect } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";
import { useAddCopyMutation, type ItemDetail } from "./api";
import { sealedConditionName, useMoney } from "./components";
import { variantName } from "./components";
import { copyBody, type CopyForm, type CopyFormErrors } from "./model";

const CONDITION_NAMES: Record<string, () => string> = {
  NM: () => m.catalog_condition_nm(),
  LP: () => m.catalog_condition_lp(),
  MP: () => m.catalog_condition_mp(),
  HP: () => m.catalog_condition_hp(),
  DMG: () => m.catalog_condition_dmg(),
};

/** A new key for each distinct request; the same request sent again keeps its key so it lands once. */
export function newIdempotencyKey(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function AddCopyDialog({ item, onClose }: { item: ItemDetail; onClose: () => void }) {
  const { currency, edition, own } = useMoney();
  const sealed = item.kind === "sealed";
  const currencies = currencyPickerOrder(edition, own ?? currency);
  const [form, setForm] = useState<CopyForm>({
    variant: item.variants[0] ?? "normal",
    condition: sealed ? "mint" : "NM",
    language: item.language,
    quantity: "1",
    price: "",
    currency: currencies[0] ?? "USD",
  });
  const [errors, setErrors] = useState<CopyFormErrors>({});
  const attempt = useRef<{ key: string; body: string } | null>(null);
  const set = (field: keyof CopyForm) => (value: string) => {
    setForm((f) => ({ ...f, [field]: value }));
    setErrors((e) => ({ ...e, [field]: undefined }));
  };

  const mutation = useAddCopyMutation({
    onSuccess: (answer) => {
      attempt.current = null;
      toast(m.catalog_added({ count: String(answer.copy.quantity), name: item.name }));
      onClose();
    },
  });

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    const result = copyBody(item, form);
    if ("errors" in result) {
      setErrors(result.errors);
      return;
    }
    // A retry of the same request after a lost answer must not add the copies twice.
    const text = JSON.stringify(result.body);
    if (!attempt.current || attempt.current.body !== text) attempt.current = { key: newIdempotencyKey(), body: text };
    mutation.mutate({ body: result.body, key: attempt.current.key });
  };

  const failure = mutation.error ? failureText(mutation.error) : null;
  return (
    <Modal
      open
      title={m.catalog_add_title()}
      description={`${item.name} · ${item.setName}${item.number ? ` #${item.number}` : ""}`}
      onClose={mutation.isPending ? undefined : onClose}
    >
      <form onSubmit={submit} noValidate className="flex flex-col gap-4">
        {item.variants.length > 1 ? (
          <LabeledSelect
            id="add-variant"
            label={m.catalog_add_variant()}
            value={form.variant}
            onChange={set("variant")}
          >
            {item.variants.map((v) => (
              <option key={v} value={v}>
                {variantName(v)}
              </option>
            ))}
          </LabeledSelect>
        ) : null}
        <div className="grid grid-cols-2 gap-3">
          <LabeledSelect
            id="add-condition"
            label={m.catalog_add_condition()}
            value={form.condition}
            onChange={set("condition")}
          >
            {sealed
              ? SEALED_CONDITIONS.map((c) => (
                  <option key={c} value={c}>
                    {sealedConditionName(c)}
                  </option>
                ))
              : CARD_CONDITIONS.map((c) => (
                  <option key={c} value={c}>
                    {CONDITION_NAMES[c]!()}
                  </option>
                ))}
          </LabeledSelect>
          <LabeledSelect
            id="add-language"
            label={m.catalog_filter_language()}
            value={form.language}
            onChange={set("language")}
          >
            {CARD_LANGUAGES.map((l) => (
              <option key={l.code} value={l.code}>
                {l.nativeName}
              </option>
            ))}
          </LabeledSelect>
        </div>
        <Field
          id="add-quantity"
          label={m.catalog_add_quantity()}
          inputMode="numeric"
          value={form.quantity}
          onChange={(e) => set("quantity")(e.target.value)}
          error={errors.quantity ? m.catalog_add_quantity_error() : null}
        />
        <div className="grid grid-cols-[minmax(0,1fr)_7rem] items-start gap-3">
          <Field
            id="add-price"
            label={m.catalog_add_price()}
            hint={m.catalog_add_price_hint()}
            inputMode="decimal"
            value={form.price}
            onChange={(e) => set("price")(e.target.value)}
            error={errors.price ? m.catalog_add_price_error() : null}
          />
          <LabeledSelect
            id="add-currency"
            label={m.catalog_add_currency()}
            value={form.currency}
            onChange={set("currency")}
          >
            {currencies.map((c) => (
              <option key={c} value={c}>
                {c}
              </option>
            ))}
          </LabeledSelect>
        </div>
        {errors.variant || errors.language || errors.condition || errors.currency ? (
          <ErrorText>{m.catalog_add_invalid()}</ErrorText>
        ) : null}
        {failure ? <ErrorText>{failure}</ErrorText> : null}
        <div className="flex flex-wrap justify-end gap-2">
          <Button type="button" variant="secondary" onClick={onClose} disabled={mutation.isPending}>
            {m.catalog_cancel()}
          </Button>
          <Button type="submit" busy={mutation.isPending}>
            {mutation.isPending ? m.catalog_adding() : m.catalog_add_submit()}
          </Button>
        </div>
      </form>
    </Modal>
  );
}

export function failureText(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.code === "network") return m.catalog_add_offline();
    if (error.code === "validation_failed") return m.catalog_add_invalid();
    if (error.code === "not_found") return m.catalog_add_gone();
    if (error.code === "rate_limited") return m.catalog_add_rate_limited();
  }
  return m.catalog_add_failed();
}
