// The fields of a copy, shared by "Add to my cards" and the copy editor: variant, condition,
// language, quantity, what was paid and when, grading and a note.
import {
  CARD_CONDITIONS,
  CARD_LANGUAGES,
  CERT_NUMBER_MAX_LENGTH,
  COPY_NOTE_MAX_LENGTH,
  GRADING_COMPANIES,
  SEALED_CONDITIONS,
} from "@quorvel/domain";
import { Field } from "@/components/ui";
import { Labeled } from "@/components/ui/labeled";
import { LabeledSelect, selectClass } from "@/components/ui/select-field";
import { conditionName, graderName, sealedConditionName, variantName } from "@/lib/catalogue-names";
import { GRADES, type CopyDraft, type CopyDraftErrors, type CopyField } from "@/lib/copy-form";
import { m } from "@/paraglide/messages.js";

const today = () => new Date().toISOString().slice(0, 10);

export function CopyFields({
  idPrefix,
  draft,
  errors,
  onChange,
  variants,
  sealed,
  currencies,
  withQuantity,
}: {
  idPrefix: string;
  draft: CopyDraft;
  errors: CopyDraftErrors;
  onChange: (field: CopyField, value: string) => void;
  variants: string[];
  sealed: boolean;
  currencies: readonly string[];
  withQuantity: boolean;
}) {
  const id = (field: string) => `${idPrefix}-${field}`;
  const set = (field: CopyField) => (value: string) => onChange(field, value);
  const conditions: readonly string[] = sealed ? SEALED_CONDITIONS : CARD_CONDITIONS;
  return (
    <>
      {variants.length > 1 ? (
        <LabeledSelect
          id={id("variant")}
          label={m.catalog_add_variant()}
          value={draft.variant}
          onChange={set("variant")}
        >
          {variants.map((v) => (
            <option key={v} value={v}>
              {variantName(v)}
            </option>
          ))}
        </LabeledSelect>
      ) : null}
      <div className="grid gap-3 sm:grid-cols-2">
        <LabeledSelect
          id={id("condition")}
          label={m.catalog_add_condition()}
          value={draft.condition}
          onChange={set("condition")}
        >
          {conditions.map((c) => (
            <option key={c} value={c}>
              {sealed ? sealedConditionName(c) : conditionName(c)}
            </option>
          ))}
        </LabeledSelect>
        <LabeledSelect
          id={id("language")}
          label={m.catalog_filter_language()}
          value={draft.language}
          onChange={set("language")}
        >
          {CARD_LANGUAGES.map((l) => (
            <option key={l.code} value={l.code}>
              {l.nativeName}
            </option>
          ))}
        </LabeledSelect>
      </div>
      {withQuantity ? (
        <Field
          id={id("quantity")}
          label={m.catalog_add_quantity()}
          inputMode="numeric"
          value={draft.quantity}
          onChange={(e) => onChange("quantity", e.target.value)}
          error={errors.quantity ? m.catalog_add_quantity_error() : null}
        />
      ) : null}
      <div className="grid grid-cols-[minmax(0,1fr)_7rem] items-start gap-3">
        <Field
          id={id("price")}
          label={m.catalog_add_price()}
          hint={m.catalog_add_price_hint()}
          inputMode="decimal"
          value={draft.price}
          onChange={(e) => onChange("price", e.target.value)}
          error={errors.price ? m.catalog_add_price_error() : null}
        />
        <LabeledSelect
          id={id("currency")}
          label={m.catalog_add_currency()}
          value={draft.currency}
          onChange={set("currency")}
        >
          {currencies.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </LabeledSelect>
      </div>
      <Field
        id={id("acquired")}
        type="date"
        label={m.copy_field_acquired()}
        max={today()}
        value={draft.acquiredAt}
        onChange={(e) => onChange("acquiredAt", e.target.value)}
        error={errors.acquiredAt ? m.copy_error_acquired() : null}
      />
      {/* Sealed products are graded too (a slabbed booster pack, for one). */}
      <fieldset className="flex min-w-0 flex-col gap-3 rounded-lg border border-zinc-200 p-3 dark:border-zinc-700">
        <legend className="px-1 text-sm font-medium">{m.copy_grading()}</legend>
        <div className="grid gap-3 sm:grid-cols-2">
          <LabeledSelect id={id("grader")} label={m.copy_field_grader()} value={draft.grader} onChange={set("grader")}>
            <option value="">{m.copy_grader_none()}</option>
            {GRADING_COMPANIES.map((g) => (
              <option key={g} value={g}>
                {graderName(g)}
              </option>
            ))}
          </LabeledSelect>
          {draft.grader ? (
            <LabeledSelect id={id("grade")} label={m.copy_field_grade()} value={draft.grade} onChange={set("grade")}>
              <option value="">{m.copy_grade_none()}</option>
              {GRADES.map((g) => (
                <option key={g} value={g}>
                  {g}
                </option>
              ))}
            </LabeledSelect>
          ) : null}
        </div>
        {draft.grader ? (
          <Field
            id={id("cert")}
            label={m.copy_field_cert()}
            maxLength={CERT_NUMBER_MAX_LENGTH}
            autoComplete="off"
            value={draft.certNumber}
            onChange={(e) => onChange("certNumber", e.target.value)}
            error={errors.certNumber ? m.copy_error_cert() : null}
          />
        ) : null}
      </fieldset>
      <Labeled htmlFor={id("note")} label={m.mycards_note()}>
        <textarea
          id={id("note")}
          rows={2}
          maxLength={COPY_NOTE_MAX_LENGTH}
          value={draft.note}
          onChange={(e) => onChange("note", e.target.value)}
          className={selectClass}
        />
      </Labeled>
    </>
  );
}
