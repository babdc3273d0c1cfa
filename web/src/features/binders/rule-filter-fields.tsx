// The cards a binder or one of its sections takes: a set, a series and a part of the name.
import { Field } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import type { Facets } from "@/features/catalog/api";
import { m } from "@/paraglide/messages.js";
import type { FilterFields } from "./rule-filter";

export function RuleFilterFields({
  idPrefix,
  value,
  onChange,
  facets,
}: {
  idPrefix: string;
  value: FilterFields;
  onChange: (patch: Partial<FilterFields>) => void;
  facets: Facets | undefined;
}) {
  return (
    <>
      <LabeledSelect
        id={`${idPrefix}-set`}
        label={m.binders_field_rule_set()}
        value={value.setId}
        onChange={(setId) => onChange({ setId })}
      >
        <option value="">{m.binders_rule_any()}</option>
        {facets?.sets.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </LabeledSelect>
      <LabeledSelect
        id={`${idPrefix}-series`}
        label={m.binders_field_rule_series()}
        value={value.seriesId}
        onChange={(seriesId) => onChange({ seriesId })}
      >
        <option value="">{m.binders_rule_any()}</option>
        {facets?.series.map((s) => (
          <option key={s.id} value={s.id}>
            {s.name}
          </option>
        ))}
      </LabeledSelect>
      <Field
        label={m.binders_field_rule_name()}
        name={`${idPrefix}-name`}
        maxLength={100}
        value={value.nameContains}
        onChange={(e) => onChange({ nameContains: e.target.value })}
      />
    </>
  );
}
