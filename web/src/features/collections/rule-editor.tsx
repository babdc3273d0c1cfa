// The rule editor of a collection: catalogue filters (sets, species, name, rarity, promos),
// the language and how the collection counts, with a live count of the cards the rules name.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import type { CatalogFilter, CompletionLevel } from "@quorvel/domain";
import { Button, Field } from "@/components/ui";
import { SelectField } from "@/components/ui/select-field";
import { facetsQueryOptions } from "@/features/catalog/api";
import { m } from "@/paraglide/messages.js";
import { rulePreviewQueryOptions } from "./api";

export interface RuleDraft {
  rules: CatalogFilter[];
  langFilter: "both" | "en" | "ja";
  completionLevel: CompletionLevel;
}

const PREVIEW_DELAY_MS = 300;

/** Species typed as numbers: "25, 26" → [25, 26]; anything else is dropped. */
export const parseDex = (text: string) =>
  text
    .split(/[\s,]+/)
    .map(Number)
    .filter((n) => Number.isInteger(n) && n > 0 && n < 2000);

function OneRule({
  rule,
  index,
  onChange,
  onRemove,
}: {
  rule: CatalogFilter;
  index: number;
  onChange: (rule: CatalogFilter) => void;
  onRemove: () => void;
}) {
  const facets = useQuery(facetsQueryOptions);
  const [dexText, setDexText] = useState((rule.dexIds ?? []).join(", "));
  const sets = facets.data?.sets ?? [];
  const set = (patch: Partial<CatalogFilter>) => {
    const next = { ...rule, ...patch } as Record<string, unknown>;
    for (const [k, v] of Object.entries(next))
      if (v === undefined || v === "" || (Array.isArray(v) && v.length === 0)) delete next[k];
    onChange(next as CatalogFilter);
  };
  return (
    <fieldset className="flex flex-col gap-3 rounded-xl border border-zinc-200 p-3 dark:border-zinc-700">
      <legend className="px-1 text-sm font-semibold">{m.collections_rule_title({ number: index + 1 })}</legend>
      <SelectField
        name={`rule-${index}-set`}
        label={m.collections_rule_set()}
        value={rule.setIds?.[0] ?? ""}
        onChange={(v) => set({ setIds: v ? [v] : undefined })}
        options={[["", m.collections_rule_any_set()], ...sets.map((s): [string, string] => [s.id, s.name])]}
      />
      <Field
        name={`rule-${index}-dex`}
        label={m.collections_rule_species()}
        hint={m.collections_rule_species_hint()}
        value={dexText}
        inputMode="numeric"
        onChange={(e) => {
          setDexText(e.target.value);
          set({ dexIds: parseDex(e.target.value) });
        }}
      />
      <Field
        name={`rule-${index}-name`}
        label={m.collections_rule_name()}
        value={rule.nameContains ?? ""}
        maxLength={100}
        onChange={(e) => set({ nameContains: e.target.value || undefined })}
      />
      <SelectField
        name={`rule-${index}-promo`}
        label={m.collections_rule_promos()}
        value={rule.promo ?? ""}
        onChange={(v) => set({ promo: (v || undefined) as CatalogFilter["promo"] })}
        options={[
          ["", m.collections_rule_promos_any()],
          ["exclude", m.collections_rule_promos_exclude()],
          ["only", m.collections_rule_promos_only()],
        ]}
      />
      <Button type="button" variant="ghost" className="self-start" onClick={onRemove}>
        {m.collections_rule_remove()}
      </Button>
    </fieldset>
  );
}

export function RuleEditor({ draft, onChange }: { draft: RuleDraft; onChange: (draft: RuleDraft) => void }) {
  const [asked, setAsked] = useState(draft);
  useEffect(() => {
    const t = setTimeout(() => setAsked(draft), PREVIEW_DELAY_MS);
    return () => clearTimeout(t);
  }, [draft]);
  const preview = useQuery({
    ...rulePreviewQueryOptions({
      rules: asked.rules,
      langFilter: asked.langFilter,
      completionLevel: asked.completionLevel,
    }),
    enabled: asked.rules.length > 0,
  });
  return (
    <div className="flex flex-col gap-3">
      {draft.rules.map((rule, i) => (
        <OneRule
          // Rules are edited in place; their position is their identity.
          // biome-ignore lint/suspicious/noArrayIndexKey: see above
          key={i}
          rule={rule}
          index={i}
          onChange={(next) => onChange({ ...draft, rules: draft.rules.map((r, j) => (j === i ? next : r)) })}
          onRemove={() => onChange({ ...draft, rules: draft.rules.filter((_, j) => j !== i) })}
        />
      ))}
      {draft.rules.length < 12 ? (
        <Button
          type="button"
          variant="secondary"
          className="self-start"
          onClick={() => onChange({ ...draft, rules: [...draft.rules, {}] })}
        >
          {m.collections_rule_add()}
        </Button>
      ) : null}
      <div className="grid gap-3 sm:grid-cols-2">
        <SelectField
          name="langFilter"
          label={m.collections_lang()}
          value={draft.langFilter}
          onChange={(v) => onChange({ ...draft, langFilter: v as RuleDraft["langFilter"] })}
          options={[
            ["both", m.collections_lang_both()],
            ["en", m.collections_lang_en()],
            ["ja", m.collections_lang_ja()],
          ]}
        />
        <SelectField
          name="completionLevel"
          label={m.collections_level()}
          value={draft.completionLevel}
          onChange={(v) => onChange({ ...draft, completionLevel: v as CompletionLevel })}
          options={[
            ["base", m.collections_level_base()],
            ["master", m.collections_level_master()],
            ["complete", m.collections_level_complete()],
          ]}
        />
      </div>
      <p className="text-sm text-zinc-600 dark:text-zinc-400" aria-live="polite">
        {draft.rules.length === 0
          ? m.collections_rule_none()
          : preview.isFetching
            ? m.collections_rule_counting()
            : preview.data
              ? m.collections_rule_count({ count: preview.data.count, owned: preview.data.owned })
              : preview.isError
                ? m.collections_rule_preview_error()
                : null}
      </p>
    </div>
  );
}
