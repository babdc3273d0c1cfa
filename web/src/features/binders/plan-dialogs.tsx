// Planning a binder's pockets: filling from a set or the binder's rule, and the re-plan and
// sort-in previews that show what would move before anything does.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { LabeledSelect } from "@/components/ui/select-field";
import { facetsQueryOptions } from "@/features/catalog/api";
import { m } from "@/paraglide/messages.js";
import { type Binder, binders, type FillResult, useBinderWrite } from "./api";
import { binderErrorText, fillResultLines } from "./texts";

export function FillDialog({ binder, onClose }: { binder: Binder; onClose: () => void }) {
  const facets = useQuery(facetsQueryOptions);
  const hasRule = binder.rule !== null || binder.ruleSections.length > 0;
  const [source, setSource] = useState(hasRule ? "rule" : "set");
  const [setId, setSetId] = useState("");
  const [variants, setVariants] = useState<"default" | "all">("default");
  const [result, setResult] = useState<FillResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const fill = useBinderWrite<FillResult>({
    onMutate: () => setError(null),
    onSuccess: setResult,
    onError: (e) => setError(binderErrorText(e)),
  });
  return (
    <Modal open title={m.binders_fill_title()} description={m.binders_fill_description()} onClose={onClose}>
      {result ? (
        <div className="flex flex-col gap-3">
          <ul className="text-sm" data-testid="fill-result">
            {fillResultLines(result).map((line) => (
              <li key={line}>{line}</li>
            ))}
          </ul>
          <Button className="self-end" onClick={onClose}>
            {m.binders_close()}
          </Button>
        </div>
      ) : (
        <form
          className="flex flex-col gap-3"
          onSubmit={(e) => {
            e.preventDefault();
            if (source === "set" && !setId) return setError(m.binders_error_choose_set());
            fill.mutate(() =>
              binders.fill(
                binder.id,
                source === "rule" ? { source: "rule", variants } : { source: "set", id: setId, variants },
              ),
            );
          }}
        >
          <LabeledSelect id="fill-source" label={m.binders_fill_source()} value={source} onChange={setSource}>
            {hasRule ? <option value="rule">{m.binders_fill_from_rule()}</option> : null}
            <option value="set">{m.binders_fill_from_set()}</option>
          </LabeledSelect>
          {source === "set" ? (
            <LabeledSelect id="fill-set" label={m.binders_field_rule_set()} value={setId} onChange={setSetId}>
              <option value="">{m.binders_choose_set()}</option>
              {facets.data?.sets.map((s) => (
                <option key={s.id} value={s.id}>
                  {s.name}
                </option>
              ))}
            </LabeledSelect>
          ) : null}
          <LabeledSelect
            id="fill-variants"
            label={m.binders_fill_variants()}
            value={variants}
            onChange={(v) => setVariants(v === "all" ? "all" : "default")}
          >
            <option value="default">{m.binders_variants_default()}</option>
            <option value="all">{m.binders_variants_all()}</option>
          </LabeledSelect>
          {error ? <ErrorText>{error}</ErrorText> : null}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="secondary" onClick={onClose}>
              {m.binders_cancel()}
            </Button>
            <Button type="submit" busy={fill.isPending}>
              {m.binders_fill_apply()}
            </Button>
          </div>
        </form>
      )}
    </Modal>
  );
}

/**
 * A re-plan or a sort-in: the server's dry run first, listed here, then the same request
 * applied. The preview is asked for afresh each time the dialog opens.
 */
export function PreviewDialog({
  binder,
  kind,
  onClose,
}: {
  binder: Binder;
  kind: "replan" | "sort-in";
  onClose: () => void;
}) {
  const preview = useQuery({
    queryKey: ["binders", "preview", kind, binder.id],
    queryFn: async () => {
      if (kind === "replan") {
        const r = await binders.replan(binder.id, true);
        return r.moves.map((mv) => m.binders_replan_line({ from: mv.from + 1, to: mv.to + 1 }));
      }
      const r = await binders.sortIn(binder.id, true);
      return r.placements.map((p) => m.binders_sortin_line({ position: p.position + 1 }));
    },
    gcTime: 0,
    staleTime: 0,
  });
  const [error, setError] = useState<string | null>(null);
  const apply = useBinderWrite<unknown>({
    onMutate: () => setError(null),
    onSuccess: onClose,
    onError: (e) => setError(binderErrorText(e)),
  });
  const title = kind === "replan" ? m.binders_replan_title() : m.binders_sortin_title();
  return (
    <Modal open title={title} onClose={onClose}>
      {preview.isPending ? (
        <Spinner label={m.binders_loading()} />
      ) : preview.isError ? (
        <ErrorText>{binderErrorText(preview.error)}</ErrorText>
      ) : (
        <div className="flex flex-col gap-3">
          <p className="text-sm" data-testid="preview-summary">
            {preview.data.length === 0
              ? kind === "replan"
                ? m.binders_replan_nothing()
                : m.binders_sortin_nothing()
              : kind === "replan"
                ? m.binders_replan_count({ count: preview.data.length })
                : m.binders_sortin_count({ count: preview.data.length })}
          </p>
          {preview.data.length ? (
            <ul className="max-h-48 overflow-y-auto text-xs text-zinc-600 dark:text-zinc-400">
              {preview.data.slice(0, 200).map((line, i) => (
                // biome-ignore lint/suspicious/noArrayIndexKey: preview lines may repeat and never reorder
                <li key={i}>{line}</li>
              ))}
            </ul>
          ) : null}
          {error ? <ErrorText>{error}</ErrorText> : null}
          <div className="flex justify-end gap-2">
            <Button variant="secondary" onClick={onClose}>
              {m.binders_cancel()}
            </Button>
            <Button
              disabled={preview.data.length === 0}
              busy={apply.isPending}
              onClick={() =>
                apply.mutate(() =>
                  kind === "replan" ? binders.replan(binder.id, false) : binders.sortIn(binder.id, false),
                )
              }
            >
              {m.binders_apply()}
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}
