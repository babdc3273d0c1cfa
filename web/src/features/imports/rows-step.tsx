// Third step: every row with the card it was matched to. Rows that need a look come first;
// each can be fixed (another card, printing, quantity, condition) or left out, and the
// import is added in one go once nothing is left unresolved.
import { useState } from "react";
import { useInfiniteQuery } from "@tanstack/react-query";
import { Button, Card, ErrorText, LoadMoreButton, RetryError, Spinner } from "@/components/ui";
import { variantName } from "@/lib/catalogue-names";
import { m } from "@/paraglide/messages.js";
import {
  type ImportDetail,
  type ImportRow,
  importRowsQueryOptions,
  type RowFilter,
  useCommitImport,
  usePatchRow,
} from "./api";
import { RowFixDialog } from "./row-fix-dialog";
import { MESSAGE_TEXTS, STATUS_STYLES, statusName } from "./row-texts";

const FILTERS: Array<[RowFilter, () => string]> = [
  ["problems", m.import_filter_problems],
  ["check", m.import_filter_check],
  ["all", m.import_filter_all],
  ["skipped", m.import_filter_skipped],
];

export function RowsStep({ id, onCommitted }: { id: string; onCommitted: (detail: ImportDetail) => void }) {
  const [filter, setFilter] = useState<RowFilter>("problems");
  const [fixing, setFixing] = useState<ImportRow | null>(null);
  const [leaveOut, setLeaveOut] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const rows = useInfiniteQuery(importRowsQueryOptions(id, filter));
  const patch = usePatchRow(id, { onError: () => setError(m.import_fix_failed()) });
  const commit = useCommitImport(id, {
    onMutate: () => setError(null),
    onSuccess: onCommitted,
    onError: () => setError(m.import_commit_failed()),
  });
  const detail = rows.data?.pages[0];
  if (rows.isPending) return <Spinner label={m.import_loading_rows()} />;
  if (!detail) return <RetryError text={m.import_rows_failed()} onRetry={rows.refetch} busy={rows.isFetching} />;
  const { counts } = detail;
  const open = counts.unmatched + counts.error;
  const adding = counts.matched + counts.check;
  const items = rows.data?.pages.flatMap((p) => p.rows.items) ?? [];
  return (
    <div className="flex flex-col gap-4">
      <Card className="flex flex-col gap-3">
        <p className="font-semibold">{m.import_rows_summary({ total: counts.total, file: detail.filename })}</p>
        <ul className="flex flex-wrap gap-2 text-sm" aria-label={m.import_rows_counts()}>
          {(["matched", "check", "unmatched", "error", "skipped"] as const).map((s) => (
            <li key={s} className={`rounded-full px-3 py-1 font-medium ${STATUS_STYLES[s]}`}>
              {statusName(s)}: <span className="tabular-nums">{counts[s]}</span>
            </li>
          ))}
        </ul>
        {open ? (
          <label className="flex items-start gap-2 text-sm">
            <input
              type="checkbox"
              checked={leaveOut}
              onChange={(e) => setLeaveOut(e.target.checked)}
              className="mt-1"
            />
            <span>{m.import_leave_out({ count: open })}</span>
          </label>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <Button
          className="self-start"
          disabled={(open > 0 && !leaveOut) || adding === 0}
          busy={commit.isPending}
          onClick={() => commit.mutate({ skipUnmatched: leaveOut })}
        >
          {commit.isPending ? m.import_adding({ rows: adding }) : m.import_add({ rows: adding })}
        </Button>
      </Card>
      {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take */}
      <div role="group" aria-label={m.import_filter()} className="flex flex-wrap gap-2">
        {FILTERS.map(([f, name]) => (
          <button
            key={f}
            type="button"
            aria-pressed={f === filter}
            onClick={() => setFilter(f)}
            className={`rounded-full border px-3 py-1 text-sm font-medium ${f === filter ? "border-amber-500 bg-amber-500 text-zinc-950" : "border-zinc-300 hover:bg-zinc-100 dark:border-zinc-700 dark:hover:bg-zinc-800"}`}
          >
            {name()}
          </button>
        ))}
      </div>
      <Card>
        {!items.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">
            {filter === "problems" ? m.import_no_problems() : m.import_no_rows_here()}
          </p>
        ) : (
          <ul className="flex flex-col divide-y divide-zinc-200 dark:divide-zinc-800">
            {items.map((row) => (
              <RowLine
                key={row.index}
                row={row}
                busy={patch.isPending && patch.variables?.index === row.index}
                onFix={() => setFixing(row)}
                onSkip={(skip) => patch.mutate({ index: row.index, patch: { skip } })}
              />
            ))}
          </ul>
        )}
      </Card>
      <LoadMoreButton query={rows}>{m.import_more_rows()}</LoadMoreButton>
      {fixing ? (
        <RowFixDialog
          row={fixing}
          busy={patch.isPending}
          onClose={() => setFixing(null)}
          onSave={(change) =>
            patch.mutate(
              { index: fixing.index, patch: { ...change, skip: false } },
              { onSuccess: () => setFixing(null) },
            )
          }
        />
      ) : null}
    </div>
  );
}

function RowLine({
  row,
  busy,
  onFix,
  onSkip,
}: {
  row: ImportRow;
  busy: boolean;
  onFix: () => void;
  onSkip: (skip: boolean) => void;
}) {
  const source = [row.quantity ? `${row.quantity} ×` : null, row.name, row.setLabel, row.number]
    .filter(Boolean)
    .join(" · ");
  return (
    <li className="flex flex-wrap items-center justify-between gap-3 py-3" data-row={row.index}>
      <div className="min-w-0 flex-1 basis-64">
        <div className="flex flex-wrap items-center gap-2">
          <span className={`rounded-full px-2 py-0.5 text-xs font-semibold ${STATUS_STYLES[row.status]}`}>
            {statusName(row.status)}
          </span>
          <span className="text-xs text-zinc-600 dark:text-zinc-400">{m.import_line({ line: row.line })}</span>
        </div>
        <p className="mt-1 truncate text-sm">{source || row.cells.join(", ")}</p>
        {row.itemId ? (
          <p className="text-sm text-zinc-700 dark:text-zinc-300">
            → <span className="font-medium">{row.itemName}</span> · {row.itemSetName}
            {row.itemNumber ? ` · ${row.itemNumber}` : ""}
            {row.variant ? ` · ${variantName(row.variant)}` : ""}
            {row.status === "check" ? ` · ${m.import_confidence({ percent: row.confidence })}` : ""}
          </p>
        ) : null}
        {row.message ? (
          <p className="text-xs text-red-700 dark:text-red-400">{MESSAGE_TEXTS[row.message]?.() ?? row.message}</p>
        ) : null}
      </div>
      <div className="flex gap-2">
        <Button variant="secondary" onClick={onFix} disabled={busy}>
          {row.itemId ? m.import_change() : m.import_fix()}
        </Button>
        <Button variant="ghost" busy={busy} onClick={() => onSkip(row.status !== "skipped")}>
          {row.status === "skipped" ? m.import_take_back() : m.import_skip()}
        </Button>
      </div>
    </li>
  );
}
