// Second step: which column holds what. The layout found and its proposed mapping come
// first; the user can change any field, with the file's first rows shown underneath.
import { useState } from "react";
import { IMPORT_FIELDS, type ImportField, type ImportFormat, type ImportMapping } from "@quorvel/domain";
import { Button, Card, ErrorText } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";
import { type ImportDetail, type MappingPreview, useCreateImport } from "./api";
import type { ChosenFile } from "./file-step";

export const FIELD_NAMES: Record<ImportField, () => string> = {
  name: m.import_field_name,
  setCode: m.import_field_set_code,
  setName: m.import_field_set_name,
  number: m.import_field_number,
  language: m.import_field_language,
  condition: m.import_field_condition,
  finish: m.import_field_finish,
  quantity: m.import_field_quantity,
  price: m.import_field_price,
  acquiredAt: m.import_field_acquired,
};

const FORMAT_NAMES: Record<ImportFormat, string | (() => string)> = {
  auto: m.import_format_generic,
  tcgplayer: "TCGplayer",
  cardmarket: "Cardmarket",
  collectr: "Collectr",
  dragonshield: "Dragon Shield",
  generic: m.import_format_generic,
};

export const formatName = (format: ImportFormat) => {
  const name = FORMAT_NAMES[format];
  return typeof name === "string" ? name : name();
};

export function MappingStep({
  file,
  preview,
  onBack,
  onCreated,
}: {
  file: ChosenFile;
  preview: MappingPreview;
  onBack: () => void;
  onCreated: (detail: ImportDetail) => void;
}) {
  const [mapping, setMapping] = useState<ImportMapping>(preview.mapping);
  const [error, setError] = useState<string | null>(null);
  const create = useCreateImport({
    onMutate: () => setError(null),
    onSuccess: onCreated,
    onError: () => setError(m.import_create_failed()),
  });
  const usable = mapping.name != null || mapping.number != null;
  return (
    <Card className="flex flex-col gap-5">
      <div className="flex flex-col gap-1">
        <p className="font-semibold">
          {m.import_found_layout({ layout: formatName(preview.format), rows: preview.rowCount, file: file.filename })}
        </p>
        {preview.repairedEncoding ? (
          <p className="text-sm text-amber-700 dark:text-amber-400">{m.import_repaired_encoding()}</p>
        ) : null}
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.import_mapping_hint()}</p>
      </div>
      <div className="grid grid-cols-1 gap-3 min-[480px]:grid-cols-2 lg:grid-cols-3">
        {IMPORT_FIELDS.map((field) => (
          <LabeledSelect
            key={field}
            id={`import-map-${field}`}
            label={FIELD_NAMES[field]()}
            value={mapping[field] == null ? "" : String(mapping[field])}
            onChange={(v) => setMapping({ ...mapping, [field]: v === "" ? null : Number(v) })}
          >
            <option value="">{m.import_not_in_file()}</option>
            {preview.headers.map((h, i) => (
              // biome-ignore lint/suspicious/noArrayIndexKey: columns are known by position; two may share a name
              <option key={i} value={i}>
                {h || m.import_column({ number: i + 1 })}
              </option>
            ))}
          </LabeledSelect>
        ))}
      </div>
      <div className="overflow-x-auto">
        <table className="w-full text-left text-xs">
          <caption className="mb-1 text-left text-sm font-medium">{m.import_sample()}</caption>
          <thead>
            <tr>
              {preview.headers.map((h, i) => (
                // biome-ignore lint/suspicious/noArrayIndexKey: columns are known by position
                <th key={i} className="whitespace-nowrap border-b border-zinc-200 px-2 py-1 dark:border-zinc-800">
                  {h}
                </th>
              ))}
            </tr>
          </thead>
          <tbody>
            {preview.sample.map((row, r) => (
              // biome-ignore lint/suspicious/noArrayIndexKey: sample rows are shown in file order and never change
              <tr key={r}>
                {preview.headers.map((_, i) => (
                  // biome-ignore lint/suspicious/noArrayIndexKey: columns are known by position
                  <td key={i} className="whitespace-nowrap px-2 py-1">
                    {row[i] ?? ""}
                  </td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {!usable ? <ErrorText>{m.import_need_name()}</ErrorText> : null}
      {error ? <ErrorText>{error}</ErrorText> : null}
      <div className="flex flex-wrap gap-3">
        <Button variant="secondary" onClick={onBack} disabled={create.isPending}>
          {m.import_back()}
        </Button>
        <Button
          disabled={!usable}
          busy={create.isPending}
          onClick={() => create.mutate({ ...file, format: preview.format, mapping })}
        >
          {create.isPending ? m.import_matching({ rows: preview.rowCount }) : m.import_check_rows()}
        </Button>
      </div>
    </Card>
  );
}
