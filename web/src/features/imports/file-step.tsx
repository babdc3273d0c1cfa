// First step of an import: a file from a tracker or marketplace, or a pasted list, and the
// currency its prices are in. Large files show their reading progress.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { currencyPickerOrder, IMPORT_LIMITS } from "@quorvel/domain";
import { Button, Card, ErrorText } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { currentEdition, metaQueryOptions } from "@/lib/meta";
import { m } from "@/paraglide/messages.js";
import { sessionQueryOptions } from "@/features/session";
import { type MappingPreview, usePreviewMapping } from "./api";
import { readExport } from "./read-file";

export type ChosenFile = { filename: string; content: string; currency: string };

export function FileStep({ onPreview }: { onPreview: (file: ChosenFile, preview: MappingPreview) => void }) {
  const { data: session } = useQuery(sessionQueryOptions);
  const { data: meta } = useQuery(metaQueryOptions);
  const own = (session?.me?.profile.currency as string | undefined) ?? "PHP";
  const [currency, setCurrency] = useState(own);
  const [pasted, setPasted] = useState("");
  const [progress, setProgress] = useState<number | null>(null);
  const [error, setError] = useState<string | null>(null);
  const preview = usePreviewMapping({ onMutate: () => setError(null), onError: (e) => setError(previewError(e)) });
  const send = (filename: string, content: string) => {
    if (content.length > IMPORT_LIMITS.contentMax) {
      setError(m.import_file_too_large());
      return;
    }
    preview.mutate(
      { filename, content, format: "auto" },
      { onSuccess: (answer) => onPreview({ filename, content, currency }, answer) },
    );
  };
  const choose = async (file: File | undefined) => {
    if (!file) return;
    setError(null);
    setProgress(0);
    try {
      send(file.name, await readExport(file, setProgress));
    } catch {
      setError(m.import_file_unreadable());
    } finally {
      setProgress(null);
    }
  };
  const currencies = currencyPickerOrder(currentEdition(meta), own);
  return (
    <Card className="flex flex-col gap-5">
      <p className="text-sm text-zinc-700 dark:text-zinc-300">{m.import_intro()}</p>
      <LabeledSelect
        id="import-currency"
        label={m.import_currency()}
        value={currency}
        onChange={setCurrency}
        className="flex max-w-xs flex-col gap-1"
      >
        {currencies.map((c) => (
          <option key={c} value={c}>
            {c}
          </option>
        ))}
      </LabeledSelect>
      <label
        htmlFor="import-file"
        className="flex cursor-pointer flex-col items-center gap-2 rounded-2xl border-2 border-dashed border-zinc-300 p-8 text-center hover:border-amber-400 focus-within:border-amber-500 dark:border-zinc-700"
        onDragOver={(e) => e.preventDefault()}
        onDrop={(e) => {
          e.preventDefault();
          void choose(e.dataTransfer.files[0]);
        }}
      >
        <span className="font-semibold">{m.import_choose_file()}</span>
        <span className="text-sm text-zinc-600 dark:text-zinc-400">{m.import_file_hint()}</span>
        <input
          id="import-file"
          type="file"
          accept=".csv,.tsv,.txt,text/csv,text/plain"
          className="sr-only"
          onChange={(e) => {
            void choose(e.target.files?.[0]);
            e.target.value = "";
          }}
        />
      </label>
      {progress !== null ? (
        <div className="flex flex-col gap-1">
          <span className="text-sm">{m.import_reading()}</span>
          <progress className="w-full accent-amber-500" value={progress} max={1} aria-label={m.import_reading()} />
        </div>
      ) : null}
      <div className="flex flex-col gap-2">
        <label htmlFor="import-paste" className="text-sm font-medium">
          {m.import_paste()}
        </label>
        <textarea
          id="import-paste"
          rows={6}
          value={pasted}
          onChange={(e) => setPasted(e.target.value)}
          placeholder={m.import_paste_placeholder()}
          className="w-full rounded-lg border border-zinc-300 bg-white px-3 py-2 font-mono text-sm dark:border-zinc-700 dark:bg-zinc-900"
        />
        <Button
          className="self-start"
          disabled={!pasted.trim()}
          busy={preview.isPending}
          onClick={() => send(m.import_pasted_name(), withHeader(pasted))}
        >
          {m.import_read_list()}
        </Button>
      </div>
      {preview.isPending && progress === null ? <p className="text-sm">{m.import_checking_file()}</p> : null}
      {error ? <ErrorText>{error}</ErrorText> : null}
    </Card>
  );
}

/** A pasted list without a header row ("2 Charizard Base Set 4") gets one, so it reads like a file. */
export function withHeader(text: string): string {
  const lines = text.trim().split(/\r?\n/);
  const first = lines[0]?.toLowerCase() ?? "";
  if (/\b(name|card|qty|quantity)\b/.test(first)) return text.trim();
  const rows = lines.map((line) => {
    const match = /^\s*(\d+)\s*x?\s+(.+)$/i.exec(line);
    const [quantity, rest] = match ? [match[1]!, match[2]!] : ["1", line.trim()];
    const cells = rest.split(/\t|;|,/).map((c) => c.trim());
    return [quantity, ...cells].map((c) => `"${c.replace(/"/g, '""')}"`).join(",");
  });
  const width = Math.max(...rows.map((r) => r.split('","').length));
  const header = ["Quantity", "Name", "Set", "Number"].slice(0, Math.max(2, width));
  return [header.join(","), ...rows].join("\n");
}

function previewError(e: Error): string {
  const code = "code" in e ? (e as { code: string }).code : "";
  if (code === "too_many_rows") return m.import_too_many_rows();
  if (code === "no_rows" || code === "no_header") return m.import_no_rows();
  return m.import_preview_failed();
}
