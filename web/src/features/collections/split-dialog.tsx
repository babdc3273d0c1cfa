// Splitting a collection into rule binders: groups of species, "Everything else", promos and
// languages give the proposed binders; shared page settings; a coverage check of the proposal
// runs before anything is created.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { BINDER_COLS, BINDER_ROWS, clampSize } from "@quorvel/domain";
import { Button, ErrorText, Field, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type Collection, type Coverage, splitPreviewQueryOptions, useSplitCollection } from "./api";
import { initialSplit, pageEstimate, proposeBinders, type SplitState } from "./model";

const CHECK_DELAY_MS = 350;

export function SplitDialog({
  collection,
  coverage,
  onClose,
}: {
  collection: Collection;
  coverage: Coverage;
  onClose: () => void;
}) {
  const [state, setState] = useState<SplitState>(() => initialSplit(coverage.species, coverage.languages));
  const [rows, setRows] = useState(3);
  const [cols, setCols] = useState(3);
  const [view, setView] = useState<"unassigned" | "overlaps">("unassigned");
  const binders = proposeBinders(state, coverage.species);
  const checkBody = { binders: binders.map((b) => ({ rule: b.rule, ruleLang: b.ruleLang })) };
  const key = JSON.stringify(checkBody);
  const [asked, setAsked] = useState<typeof checkBody | null>(null);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the proposal is compared by its text
  useEffect(() => {
    if (!checkBody.binders.length) return setAsked(null);
    const t = setTimeout(() => setAsked(checkBody), CHECK_DELAY_MS);
    return () => clearTimeout(t);
  }, [key]);
  const check = useQuery({ ...splitPreviewQueryOptions(collection.id, asked ?? checkBody), enabled: !!asked });
  const split = useSplitCollection(collection.id, {
    onSuccess: (r) => {
      toast(m.collections_split_done({ count: r.binders.length }));
      onClose();
    },
    onError: (e) => toast(m.collections_split_error({ message: e.message }), "error"),
  });
  const create = () =>
    split.mutate({
      binders: binders.map((b) => ({
        name: b.name,
        rule: b.rule,
        ruleLang: b.ruleLang,
        pageRows: rows,
        pageCols: cols,
        pageCount: null,
        sideBySide: true,
        singleFirstPage: false,
        singleLastPage: false,
        visibility: "private",
        ruleSortKeys: [{ key: "release", dir: "asc" }],
        ruleSections: [],
        ruleBreak: "none",
        ruleSync: "manual",
        autoAssign: true,
      })),
      ruleSort: "release",
      ruleBreak: "none",
      ruleSync: "manual",
      autoAssign: true,
    });
  const toggleInGroup = (dexId: number) =>
    setState((s) => {
      const first = s.groups[0] ?? [];
      const next = first.includes(dexId) ? first.filter((d) => d !== dexId) : [...first, dexId];
      return { ...s, groups: [next, ...s.groups.slice(1)] };
    });
  const list = check.data ? (view === "unassigned" ? check.data.unassigned : check.data.overlaps) : null;
  return (
    <Modal
      open
      title={m.collections_split()}
      description={m.collections_split_text({ name: collection.name })}
      onClose={onClose}
    >
      <div className="flex flex-col gap-3 text-sm">
        <fieldset className="flex max-h-40 flex-col gap-1 overflow-y-auto">
          <legend className="font-medium">{m.collections_split_group()}</legend>
          {coverage.species.slice(0, 40).map((s) => (
            <label key={s.dexId} className="flex items-center gap-2">
              <input
                type="checkbox"
                checked={state.groups[0]?.includes(s.dexId) ?? false}
                onChange={() => toggleInGroup(s.dexId)}
              />
              {s.name ?? `#${s.dexId}`} ({s.count})
            </label>
          ))}
        </fieldset>
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            checked={state.everythingElse}
            onChange={(e) => setState({ ...state, everythingElse: e.target.checked })}
          />
          {m.collections_split_else()}
        </label>
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            checked={state.promos}
            onChange={(e) => setState({ ...state, promos: e.target.checked })}
          />
          {m.collections_split_promos()}
        </label>
        <p className="font-medium">{m.collections_split_shared()}</p>
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.collections_split_shared_text()}</p>
        <div className="grid grid-cols-2 gap-2">
          <Field
            name="split-rows"
            type="number"
            label={m.collections_split_rows()}
            value={rows}
            min={BINDER_ROWS.min}
            max={BINDER_ROWS.max}
            onChange={(e) => setRows(clampSize(e.target.value, BINDER_ROWS))}
          />
          <Field
            name="split-cols"
            type="number"
            label={m.collections_split_cols()}
            value={cols}
            min={BINDER_COLS.min}
            max={BINDER_COLS.max}
            onChange={(e) => setCols(clampSize(e.target.value, BINDER_COLS))}
          />
        </div>
        <ol className="flex flex-col gap-1">
          {binders.map((b, i) => (
            <li
              key={`${b.name}-${b.ruleLang}`}
              className="flex justify-between gap-2 rounded-lg bg-zinc-50 px-2 py-1 dark:bg-zinc-800/60"
            >
              <span className="truncate">{b.name}</span>
              <span className="shrink-0 text-xs tabular-nums text-zinc-600 dark:text-zinc-400">
                {check.data?.perBinder[i] === 0
                  ? m.collections_split_empty_binder()
                  : check.data?.perBinder[i] !== undefined
                    ? m.collections_split_pages({
                        count: pageEstimate(check.data.perBinder[i], {
                          pageRows: rows,
                          pageCols: cols,
                          pageCount: null,
                        }),
                      })
                    : ""}
              </span>
            </li>
          ))}
        </ol>
        <div aria-live="polite" className="rounded-xl bg-zinc-50 p-3 dark:bg-zinc-800/60">
          {check.isFetching ? (
            <Spinner label={m.collections_split_checking()} />
          ) : check.isError ? (
            <ErrorText>{m.collections_split_check_error()}</ErrorText>
          ) : check.data ? (
            check.data.unassigned.count === 0 && check.data.overlaps.count === 0 ? (
              <p>{m.collections_split_exact()}</p>
            ) : (
              <div className="flex flex-col gap-2">
                {check.data.unassigned.count ? (
                  <p>{m.collections_split_unassigned({ count: check.data.unassigned.count })}</p>
                ) : null}
                {check.data.overlaps.count ? (
                  <p>{m.collections_split_overlaps({ count: check.data.overlaps.count })}</p>
                ) : null}
                <div className="flex gap-2">
                  <Button
                    variant={view === "unassigned" ? "primary" : "secondary"}
                    onClick={() => setView("unassigned")}
                  >
                    {m.collections_split_not_in_binder()}
                  </Button>
                  <Button variant={view === "overlaps" ? "primary" : "secondary"} onClick={() => setView("overlaps")}>
                    {m.collections_split_overlaps_list()}
                  </Button>
                </div>
                <p className="text-xs">
                  {list?.items
                    .slice(0, 20)
                    .map((i) => i.name)
                    .join(", ")}
                </p>
              </div>
            )
          ) : null}
        </div>
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            {m.collections_cancel()}
          </Button>
          <Button disabled={binders.length === 0} busy={split.isPending} onClick={create}>
            {m.collections_split_create({ count: binders.length })}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
