// Fixing one import row: search the catalogue for the right card, pick its printing, and
// correct the quantity and condition the file had wrong.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { CARD_CONDITIONS, type CardCondition, LOT_QUANTITY_MAX } from "@quorvel/domain";
import { Button, Field } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { LabeledSelect } from "@/components/ui/select-field";
import { conditionName, variantName } from "@/lib/catalogue-names";
import { m } from "@/paraglide/messages.js";
import { type ImportRow, importSearchQueryOptions } from "./api";

type Change = { itemId?: string; variant?: string; quantity?: number; condition?: CardCondition };

export function RowFixDialog({
  row,
  busy,
  onClose,
  onSave,
}: {
  row: ImportRow;
  busy: boolean;
  onClose: () => void;
  onSave: (change: Change) => void;
}) {
  const [q, setQ] = useState(row.name);
  const [picked, setPicked] = useState<{ id: string; name: string; variants: string[] } | null>(
    row.itemId ? { id: row.itemId, name: row.itemName ?? row.itemId, variants: row.variants } : null,
  );
  const [variant, setVariant] = useState(row.variant ?? row.variants[0] ?? "");
  const [quantity, setQuantity] = useState(String(row.quantity ?? 1));
  const [condition, setCondition] = useState<CardCondition>((row.condition as CardCondition | null) ?? "NM");
  const search = useQuery(importSearchQueryOptions(q));
  const amount = Number(quantity);
  const quantityOk = Number.isInteger(amount) && amount >= 1 && amount <= LOT_QUANTITY_MAX;
  return (
    <Modal
      open
      title={m.import_fix_title({ line: row.line })}
      description={row.cells.filter(Boolean).join(" · ")}
      onClose={onClose}
    >
      <div className="flex flex-col gap-4">
        <Field
          id="import-fix-search"
          label={m.import_fix_search()}
          value={q}
          onChange={(e) => setQ(e.target.value)}
          autoComplete="off"
        />
        <ul className="flex max-h-56 flex-col gap-1 overflow-y-auto" aria-label={m.import_fix_results()}>
          {search.isFetching ? <li className="text-sm">{m.import_searching()}</li> : null}
          {search.data?.map((item) => (
            <li key={item.id}>
              <button
                type="button"
                aria-pressed={picked?.id === item.id}
                onClick={() => {
                  setPicked({ id: item.id, name: item.name, variants: item.variants });
                  setVariant(item.variants[0] ?? "");
                }}
                className={`w-full rounded-lg border px-3 py-2 text-left text-sm ${picked?.id === item.id ? "border-amber-500 bg-amber-50 dark:bg-amber-900/30" : "border-zinc-200 hover:bg-zinc-50 dark:border-zinc-800 dark:hover:bg-zinc-800"}`}
              >
                <span className="font-medium">{item.name}</span>{" "}
                <span className="text-zinc-600 dark:text-zinc-400">
                  · {item.setName}
                  {item.number ? ` · ${item.number}` : ""} · {item.language.toUpperCase()}
                </span>
              </button>
            </li>
          ))}
          {search.data && !search.data.length ? <li className="text-sm">{m.import_no_results()}</li> : null}
        </ul>
        {picked ? (
          <LabeledSelect id="import-fix-variant" label={m.import_field_finish()} value={variant} onChange={setVariant}>
            {picked.variants.map((v) => (
              <option key={v} value={v}>
                {variantName(v)}
              </option>
            ))}
          </LabeledSelect>
        ) : null}
        <div className="grid grid-cols-2 gap-3">
          <Field
            id="import-fix-quantity"
            label={m.import_field_quantity()}
            inputMode="numeric"
            value={quantity}
            onChange={(e) => setQuantity(e.target.value)}
            error={quantityOk ? null : m.import_quantity_rule({ max: LOT_QUANTITY_MAX })}
          />
          <LabeledSelect
            id="import-fix-condition"
            label={m.import_field_condition()}
            value={condition}
            onChange={(v) => setCondition(v as CardCondition)}
          >
            {CARD_CONDITIONS.map((c) => (
              <option key={c} value={c}>
                {conditionName(c)}
              </option>
            ))}
          </LabeledSelect>
        </div>
        <div className="flex flex-wrap justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            {m.import_cancel()}
          </Button>
          <Button
            disabled={!picked || !quantityOk}
            busy={busy}
            onClick={() =>
              picked && onSave({ itemId: picked.id, variant: variant || undefined, quantity: amount, condition })
            }
          >
            {m.import_use_card()}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
