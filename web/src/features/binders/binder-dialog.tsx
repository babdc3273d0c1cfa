// Creating and editing a binder: its name and kind, the page layout, trade and sale settings
// and the fill rule. A new binder with a rule is filled from it at once.
import { useQuery } from "@tanstack/react-query";
import { useState, type ReactNode } from "react";
import {
  BINDER_PROPOSED_PAGES,
  BINDER_SORT_PRESETS,
  binderCapacity,
  SLAB_PAGE_SIZES,
  STANDARD_PAGE_SIZES,
  type BinderLayout,
} from "@quorvel/domain";
import { Button, ErrorText, Field } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { LabeledSelect } from "@/components/ui/select-field";
import { facetsQueryOptions } from "@/features/catalog/api";
import { collectionsQueryOptions } from "@/features/collections/api";
import { m } from "@/paraglide/messages.js";
import { type Binder, binders, useBinderWrite } from "./api";
import { Check } from "./check";
import { layoutFromForm } from "./model";
import { filterFields, filterOf } from "./rule-filter";
import { RuleFilterFields } from "./rule-filter-fields";
import { SectionEditor } from "./section-editor";
import { presetOf, sectionDrafts, sectionsToSave, type SortPreset } from "./sections";
import { binderErrorText } from "./texts";

/** The form's state: text fields stay text until saved, so a half-typed number is not lost. */
function initialForm(binder: Binder | null) {
  const preset = presetOf(binder?.ruleSortKeys ?? []);
  return {
    name: binder?.name ?? "",
    kind: binder?.kind ?? "standard",
    visibility: binder?.visibility ?? "private",
    pageRows: String(binder?.pageRows ?? 3),
    pageCols: String(binder?.pageCols ?? 3),
    fixedPages: binder ? binder.pageCount !== null : false,
    pageCount: String(binder?.pageCount ?? BINDER_PROPOSED_PAGES),
    sideBySide: binder?.sideBySide ?? true,
    singleFirstPage: binder?.singleFirstPage ?? false,
    singleLastPage: binder?.singleLastPage ?? false,
    openForTrade: binder?.openForTrade ?? false,
    tradePercent: String(binder?.tradePercent ?? 100),
    upForSale: binder?.upForSale ?? false,
    salePercent: String(binder?.salePercent ?? 80),
    listingVisibility: binder?.listingVisibility ?? "everyone",
    collectionId: binder?.collectionId ?? "",
    ...filterFields(binder?.rule),
    sections: sectionDrafts(binder?.ruleSections),
    ruleLang: binder?.ruleLang ?? "both",
    sortPreset: (preset ?? "release") as SortPreset,
    ruleBreak: binder?.ruleBreak ?? "none",
    ruleSync: binder?.ruleSync ?? "manual",
    autoAssign: binder?.autoAssign ?? false,
  };
}
type Form = ReturnType<typeof initialForm>;

const percent = (text: string, fallback: number) => {
  const n = Math.round(Number(text));
  return Number.isFinite(n) && n >= 1 ? Math.min(500, n) : fallback;
};

export function BinderDialog({
  binder,
  open,
  onClose,
  onSaved,
}: {
  binder: Binder | null;
  open: boolean;
  onClose: () => void;
  onSaved?: (binder: Binder) => void;
}) {
  const [form, setForm] = useState(() => initialForm(binder));
  const [error, setError] = useState<string | null>(null);
  const [showIncomplete, setShowIncomplete] = useState(false);
  const facets = useQuery({ ...facetsQueryOptions, enabled: open });
  const collections = useQuery({ ...collectionsQueryOptions, enabled: open });
  const set = <K extends keyof Form>(key: K, value: Form[K]) => setForm((f) => ({ ...f, [key]: value }));
  const save = useBinderWrite<Binder>({
    onMutate: () => setError(null),
    onSuccess: (saved) => {
      onSaved?.(saved);
      onClose();
    },
    onError: (e) => setError(binderErrorText(e)),
  });
  const layout = layoutFromForm(form);
  const sizes = form.kind === "slab" ? SLAB_PAGE_SIZES : STANDARD_PAGE_SIZES;
  const sizeKey = `${layout.pageRows}x${layout.pageCols}`;
  const preset = sizes.some(([r, c]) => `${r}x${c}` === sizeKey) ? sizeKey : "custom";
  const rule = filterOf(form, binder?.rule);
  const sections = sectionsToSave(form.sections);
  // A rule is complete when it names a collection or has a filter, and its sections are valid.
  const ruleComplete = (rule !== null || !!form.collectionId) && sections !== null;
  const special = binder?.isBulk || binder?.isSlabs;

  const submit = () => {
    if (!form.name.trim()) return setError(m.binders_error_name());
    if (!special && sections === null) {
      setShowIncomplete(true);
      return setError(m.binders_error_sections());
    }
    const rules = special
      ? {}
      : {
          rule,
          collectionId: form.collectionId || null,
          ruleSections: sections ?? [],
          ruleLang: form.ruleLang as "en" | "ja" | "both",
          ruleSortKeys: [...BINDER_SORT_PRESETS[form.sortPreset as SortPreset]],
          ruleBreak: form.ruleBreak as "none" | "set" | "series",
          ruleSync: form.ruleSync as "manual" | "append",
          // Saving without a complete rule turns auto-assign off.
          autoAssign: ruleComplete ? form.autoAssign : false,
        };
    const settings = {
      name: form.name.trim(),
      visibility: form.visibility as Binder["visibility"],
      openForTrade: form.openForTrade,
      tradePercent: percent(form.tradePercent, 100),
      upForSale: form.upForSale,
      salePercent: percent(form.salePercent, 80),
      listingVisibility: form.listingVisibility as Binder["listingVisibility"],
      ...rules,
    };
    save.mutate(async () => {
      if (!binder) {
        const made = await binders.create({ ...settings, kind: form.kind as Binder["kind"], ...layout });
        if (rule || form.collectionId || sections?.length)
          await binders.fill(made.id, { source: "rule", variants: "default" });
        return made;
      }
      const changed = (Object.keys(layout) as Array<keyof BinderLayout>).some((k) => layout[k] !== binder[k]);
      if (changed) await binders.layout(binder.id, layout);
      return binders.patch(binder.id, settings);
    });
  };

  return (
    <Modal open={open} title={binder ? m.binders_edit_title() : m.binders_new_title()} onClose={onClose}>
      <form
        className="flex flex-col gap-4"
        onSubmit={(e) => {
          e.preventDefault();
          submit();
        }}
      >
        <Field
          label={m.binders_field_name()}
          name="binder-name"
          maxLength={60}
          value={form.name}
          onChange={(e) => set("name", e.target.value)}
        />
        <div className="grid grid-cols-2 gap-3">
          {binder ? null : (
            <LabeledSelect
              id="binder-kind"
              label={m.binders_field_kind()}
              value={form.kind}
              onChange={(v) =>
                setForm((f) => ({
                  ...f,
                  kind: v as Form["kind"],
                  pageRows: v === "slab" ? "2" : "3",
                  pageCols: v === "slab" ? "2" : "3",
                }))
              }
            >
              <option value="standard">{m.binders_kind_standard()}</option>
              <option value="slab">{m.binders_kind_slab()}</option>
            </LabeledSelect>
          )}
          <LabeledSelect
            id="binder-visibility"
            label={m.binders_field_visibility()}
            value={form.visibility}
            onChange={(v) => set("visibility", v as Form["visibility"])}
          >
            <option value="private">{m.binders_visibility_private()}</option>
            <option value="friends">{m.binders_visibility_friends()}</option>
            <option value="public">{m.binders_visibility_public()}</option>
          </LabeledSelect>
        </div>

        <Group title={m.binders_group_layout()}>
          <LabeledSelect
            id="binder-size"
            label={m.binders_field_page_size()}
            value={preset}
            onChange={(v) => {
              if (v === "custom") return set("pageRows", form.pageRows);
              const [r, c] = v.split("x");
              setForm((f) => ({ ...f, pageRows: r, pageCols: c }));
            }}
          >
            {sizes.map(([r, c]) => (
              <option key={`${r}x${c}`} value={`${r}x${c}`}>{`${r} × ${c}`}</option>
            ))}
            {form.kind === "slab" ? null : <option value="custom">{m.binders_size_custom()}</option>}
          </LabeledSelect>
          {preset === "custom" ? (
            <div className="grid grid-cols-2 gap-3">
              <Field
                label={m.binders_field_rows()}
                name="binder-rows"
                inputMode="numeric"
                value={form.pageRows}
                onChange={(e) => set("pageRows", e.target.value)}
                onBlur={() => set("pageRows", String(layout.pageRows))}
              />
              <Field
                label={m.binders_field_cols()}
                name="binder-cols"
                inputMode="numeric"
                value={form.pageCols}
                onChange={(e) => set("pageCols", e.target.value)}
                onBlur={() => set("pageCols", String(layout.pageCols))}
              />
            </div>
          ) : null}
          <Check
            label={m.binders_field_fixed_pages()}
            checked={form.fixedPages}
            onChange={(v) => set("fixedPages", v)}
          />
          {form.fixedPages ? (
            <Field
              label={m.binders_field_page_count()}
              name="binder-pages"
              inputMode="numeric"
              value={form.pageCount}
              onChange={(e) => set("pageCount", e.target.value)}
              onBlur={() => set("pageCount", String(layout.pageCount))}
              hint={m.binders_room_for({ count: binderCapacity(layout) })}
            />
          ) : null}
          <Check
            label={m.binders_field_side_by_side()}
            checked={form.sideBySide}
            onChange={(v) => set("sideBySide", v)}
          />
          <Check
            label={m.binders_field_single_first()}
            checked={form.singleFirstPage}
            onChange={(v) => set("singleFirstPage", v)}
          />
          <Check
            label={m.binders_field_single_last()}
            checked={form.singleLastPage}
            onChange={(v) => set("singleLastPage", v)}
          />
        </Group>

        <Group title={m.binders_group_trade()}>
          <div className="grid grid-cols-2 items-end gap-3">
            <Check
              label={m.binders_field_open_for_trade()}
              checked={form.openForTrade}
              onChange={(v) => set("openForTrade", v)}
            />
            <Field
              label={m.binders_field_trade_percent()}
              name="binder-trade-percent"
              inputMode="numeric"
              value={form.tradePercent}
              onChange={(e) => set("tradePercent", e.target.value)}
            />
            <Check
              label={m.binders_field_up_for_sale()}
              checked={form.upForSale}
              onChange={(v) => set("upForSale", v)}
            />
            <Field
              label={m.binders_field_sale_percent()}
              name="binder-sale-percent"
              inputMode="numeric"
              value={form.salePercent}
              onChange={(e) => set("salePercent", e.target.value)}
            />
          </div>
          <LabeledSelect
            id="binder-listing"
            label={m.binders_field_listing_visibility()}
            value={form.listingVisibility}
            onChange={(v) => set("listingVisibility", v as Form["listingVisibility"])}
          >
            <option value="everyone">{m.binders_listing_everyone()}</option>
            <option value="friends">{m.binders_listing_friends()}</option>
          </LabeledSelect>
        </Group>

        {special ? null : (
          <Group title={m.binders_group_rule()}>
            <LabeledSelect
              id="binder-rule-collection"
              label={m.binders_field_rule_collection()}
              value={form.collectionId}
              onChange={(v) => set("collectionId", v)}
            >
              <option value="">{m.binders_rule_no_collection()}</option>
              {collections.data?.items.map((c) => (
                <option key={c.id} value={c.id}>
                  {c.name}
                </option>
              ))}
            </LabeledSelect>
            <RuleFilterFields
              idPrefix="binder-rule"
              value={form}
              onChange={(patch) => setForm((f) => ({ ...f, ...patch }))}
              facets={facets.data}
            />
            <div className="grid grid-cols-2 gap-3">
              <LabeledSelect
                id="binder-rule-lang"
                label={m.binders_field_rule_lang()}
                value={form.ruleLang}
                onChange={(v) => set("ruleLang", v as Form["ruleLang"])}
              >
                <option value="both">{m.binders_lang_both()}</option>
                <option value="en">{m.binders_lang_en()}</option>
                <option value="ja">{m.binders_lang_ja()}</option>
              </LabeledSelect>
              <LabeledSelect
                id="binder-rule-sort"
                label={m.binders_field_rule_sort()}
                value={form.sortPreset}
                onChange={(v) => set("sortPreset", v as SortPreset)}
              >
                <option value="release">{m.binders_sort_release()}</option>
                <option value="dex_release">{m.binders_sort_dex()}</option>
                <option value="name">{m.binders_sort_name()}</option>
              </LabeledSelect>
              <LabeledSelect
                id="binder-rule-break"
                label={m.binders_field_rule_break()}
                value={form.ruleBreak}
                onChange={(v) => set("ruleBreak", v as Form["ruleBreak"])}
              >
                <option value="none">{m.binders_break_none()}</option>
                <option value="set">{m.binders_break_set()}</option>
                <option value="series">{m.binders_break_series()}</option>
              </LabeledSelect>
              <LabeledSelect
                id="binder-rule-sync"
                label={m.binders_field_rule_sync()}
                value={form.ruleSync}
                onChange={(v) => set("ruleSync", v as Form["ruleSync"])}
              >
                <option value="manual">{m.binders_sync_manual()}</option>
                <option value="append">{m.binders_sync_append()}</option>
              </LabeledSelect>
            </div>
            <Check
              label={m.binders_field_auto_assign()}
              checked={form.autoAssign && ruleComplete}
              disabled={!ruleComplete}
              onChange={(v) => set("autoAssign", v)}
            />
            <SectionEditor
              sections={form.sections}
              onChange={(next) => set("sections", next)}
              facets={facets.data}
              showIncomplete={showIncomplete}
            />
          </Group>
        )}

        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="secondary" onClick={onClose}>
            {m.binders_cancel()}
          </Button>
          <Button type="submit" busy={save.isPending}>
            {binder ? m.binders_save() : m.binders_create()}
          </Button>
        </div>
      </form>
    </Modal>
  );
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  return (
    <fieldset className="flex flex-col gap-3 rounded-xl border border-zinc-200 p-3 dark:border-zinc-700">
      <legend className="px-1 text-sm font-semibold">{title}</legend>
      {children}
    </fieldset>
  );
}
