// The sections of a binder's fill rule: each takes its own cards, starts where the collector
// says (right after the previous one, on a new page or spread, or on a given page) and sorts
// its cards its own way or like the whole binder.
import { Button, Field } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import type { Facets } from "@/features/catalog/api";
import { m } from "@/paraglide/messages.js";
import { Check } from "./check";
import { RuleFilterFields } from "./rule-filter-fields";
import {
  emptySection,
  MAX_SECTIONS,
  moveSection,
  SECTION_NAME_MAX,
  type SectionDraft,
  sectionComplete,
} from "./sections";

export function SectionEditor({
  sections,
  onChange,
  facets,
  showIncomplete,
}: {
  sections: SectionDraft[];
  onChange: (sections: SectionDraft[]) => void;
  facets: Facets | undefined;
  /** After a refused save, incomplete sections say what they miss. */
  showIncomplete: boolean;
}) {
  const update = (index: number, patch: Partial<SectionDraft>) =>
    onChange(sections.map((s, i) => (i === index ? { ...s, ...patch } : s)));
  const full = sections.length >= MAX_SECTIONS;
  return (
    <div className="flex flex-col gap-3">
      <div>
        <h3 className="text-sm font-semibold">{m.binders_sections_title()}</h3>
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.binders_sections_hint({ max: MAX_SECTIONS })}</p>
      </div>
      {sections.length ? (
        <ol className="flex flex-col gap-3">
          {sections.map((section, index) => (
            <li
              key={section.key}
              className="flex flex-col gap-3 rounded-lg border border-zinc-200 bg-zinc-50 p-3 dark:border-zinc-700 dark:bg-zinc-900"
              aria-label={m.binders_section_label({ number: index + 1 })}
            >
              <div className="flex items-center justify-between gap-2">
                <span className="text-xs font-semibold uppercase tracking-wide text-zinc-600 dark:text-zinc-400">
                  {m.binders_section_label({ number: index + 1 })}
                </span>
                <div className="flex gap-1">
                  <Button
                    type="button"
                    variant="ghost"
                    disabled={index === 0}
                    aria-label={m.binders_section_move_up({ number: index + 1 })}
                    onClick={() => onChange(moveSection(sections, index, -1))}
                  >
                    ↑
                  </Button>
                  <Button
                    type="button"
                    variant="ghost"
                    disabled={index === sections.length - 1}
                    aria-label={m.binders_section_move_down({ number: index + 1 })}
                    onClick={() => onChange(moveSection(sections, index, 1))}
                  >
                    ↓
                  </Button>
                  <Button
                    type="button"
                    variant="ghost"
                    aria-label={m.binders_section_remove({ number: index + 1 })}
                    onClick={() => onChange(sections.filter((_, i) => i !== index))}
                  >
                    ✕
                  </Button>
                </div>
              </div>
              <Field
                label={m.binders_section_name()}
                name={`section-${index}-name`}
                maxLength={SECTION_NAME_MAX}
                value={section.name}
                onChange={(e) => update(index, { name: e.target.value })}
              />
              <div className="flex flex-col gap-3">
                <RuleFilterFields
                  idPrefix={`section-${index}`}
                  value={section}
                  onChange={(patch) => update(index, patch)}
                  facets={facets}
                />
              </div>
              <div className="grid items-end gap-3 min-[420px]:grid-cols-2">
                <LabeledSelect
                  id={`section-${index}-start`}
                  label={m.binders_section_start()}
                  value={section.start}
                  onChange={(v) => update(index, { start: v as SectionDraft["start"] })}
                >
                  <option value="continue">{m.binders_start_continue()}</option>
                  <option value="next_page">{m.binders_start_next_page()}</option>
                  <option value="next_spread">{m.binders_start_next_spread()}</option>
                  <option value="page">{m.binders_start_page()}</option>
                </LabeledSelect>
                <LabeledSelect
                  id={`section-${index}-sort`}
                  label={m.binders_field_rule_sort()}
                  value={section.sort}
                  onChange={(v) => update(index, { sort: v as SectionDraft["sort"] })}
                >
                  <option value="binder">{m.binders_section_sort_binder()}</option>
                  <option value="release">{m.binders_sort_release()}</option>
                  <option value="dex_release">{m.binders_sort_dex()}</option>
                  <option value="name">{m.binders_sort_name()}</option>
                  {section.sort === "custom" ? <option value="custom">{m.binders_section_sort_custom()}</option> : null}
                </LabeledSelect>
                {section.start === "page" ? (
                  <>
                    <Field
                      label={m.binders_section_page()}
                      name={`section-${index}-page`}
                      inputMode="numeric"
                      value={section.page}
                      onChange={(e) => update(index, { page: e.target.value })}
                    />
                    <Check
                      label={m.binders_section_fixed()}
                      checked={section.fixed}
                      onChange={(fixed) => update(index, { fixed })}
                    />
                  </>
                ) : null}
              </div>
              {showIncomplete && !sectionComplete(section) ? (
                <p className="text-xs font-medium text-red-700 dark:text-red-400" role="alert">
                  {m.binders_section_incomplete()}
                </p>
              ) : null}
            </li>
          ))}
        </ol>
      ) : null}
      <div className="flex flex-wrap items-center gap-2">
        <Button
          type="button"
          variant="secondary"
          disabled={full}
          onClick={() => onChange([...sections, emptySection()])}
        >
          {m.binders_section_add()}
        </Button>
        {full ? (
          <span className="text-xs text-zinc-600 dark:text-zinc-400">
            {m.binders_sections_full({ max: MAX_SECTIONS })}
          </span>
        ) : null}
      </div>
    </div>
  );
}
