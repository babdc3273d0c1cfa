// "Import & export": a collection brought in from another tracker's or marketplace's export,
// step by step (file, columns, rows to fix, add), and recent imports that can be taken back.
import { useState } from "react";
import { Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, ErrorText, PageTitle } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import {
  type ImportDetail,
  type ImportRecord,
  type MappingPreview,
  undoableImportsQueryOptions,
  useUndoImport,
} from "./api";
import { type ChosenFile, FileStep } from "./file-step";
import { formatName, MappingStep } from "./mapping-step";
import { RowsStep } from "./rows-step";

type Step =
  | { kind: "file" }
  | { kind: "mapping"; file: ChosenFile; preview: MappingPreview }
  | { kind: "rows"; id: string }
  | { kind: "done"; detail: ImportDetail };

const STEP_NAMES = [m.import_step_file, m.import_step_columns, m.import_step_rows, m.import_step_done];
const STEP_INDEX: Record<Step["kind"], number> = { file: 0, mapping: 1, rows: 2, done: 3 };

export function ImportPage() {
  const [step, setStep] = useState<Step>({ kind: "file" });
  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.title_import()}</PageTitle>
      <ol className="flex flex-wrap gap-2 text-sm" aria-label={m.import_steps()}>
        {STEP_NAMES.map((name, i) => (
          <li
            key={name()}
            aria-current={i === STEP_INDEX[step.kind] ? "step" : undefined}
            className={`rounded-full px-3 py-1 font-medium ${i === STEP_INDEX[step.kind] ? "bg-amber-500 text-zinc-950" : i < STEP_INDEX[step.kind] ? "bg-zinc-200 dark:bg-zinc-800" : "border border-zinc-300 dark:border-zinc-700"}`}
          >
            {i + 1}. {name()}
          </li>
        ))}
      </ol>
      {step.kind === "file" ? (
        <FileStep onPreview={(file, preview) => setStep({ kind: "mapping", file, preview })} />
      ) : step.kind === "mapping" ? (
        <MappingStep
          file={step.file}
          preview={step.preview}
          onBack={() => setStep({ kind: "file" })}
          onCreated={(detail) => setStep({ kind: "rows", id: detail.id })}
        />
      ) : step.kind === "rows" ? (
        <RowsStep id={step.id} onCommitted={(detail) => setStep({ kind: "done", detail })} />
      ) : (
        <DoneStep detail={step.detail} onAnother={() => setStep({ kind: "file" })} />
      )}
      <RecentImports />
    </div>
  );
}

function DoneStep({ detail, onAnother }: { detail: ImportDetail; onAnother: () => void }) {
  const left = detail.counts.unmatched + detail.counts.error + detail.counts.skipped;
  return (
    <Card className="flex flex-col gap-3">
      <p className="text-lg font-semibold" role="status">
        {m.import_done({ copies: detail.addedCopies })}
      </p>
      {left ? <p className="text-sm">{m.import_done_left_out({ rows: left })}</p> : null}
      <div className="flex flex-wrap gap-3">
        <Link
          to="/portfolio"
          search={{}}
          className="rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950 hover:bg-amber-400"
        >
          {m.import_see_portfolio()}
        </Link>
        <Button variant="secondary" onClick={onAnother}>
          {m.import_another()}
        </Button>
      </div>
    </Card>
  );
}

function RecentImports() {
  const recent = useQuery(undoableImportsQueryOptions);
  const [error, setError] = useState<string | null>(null);
  const undo = useUndoImport({
    onMutate: () => setError(null),
    onError: (e) => setError("code" in e && e.code === "conflict" ? m.import_undo_changed() : m.import_undo_failed()),
  });
  if (!recent.data?.items.length) return null;
  return (
    <section aria-labelledby="import-recent" className="flex flex-col gap-3">
      <h2 id="import-recent" className="text-lg font-semibold">
        {m.import_recent()}
      </h2>
      <Card>
        <ul className="flex flex-col divide-y divide-zinc-200 dark:divide-zinc-800">
          {recent.data.items.map((r: ImportRecord) => (
            <li key={r.id} className="flex flex-wrap items-center justify-between gap-3 py-2">
              <div className="min-w-0">
                <p className="truncate font-medium">{r.filename}</p>
                <p className="text-xs text-zinc-600 dark:text-zinc-400">
                  {formatName(r.format)} · {m.import_recent_added({ copies: r.addedCopies })}
                </p>
              </div>
              <Button
                variant="secondary"
                busy={undo.isPending && undo.variables === r.id}
                onClick={() => undo.mutate(r.id)}
              >
                {m.import_undo()}
              </Button>
            </li>
          ))}
        </ul>
        {error ? <ErrorText>{error}</ErrorText> : null}
      </Card>
    </section>
  );
}
