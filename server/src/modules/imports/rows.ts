import type { ImportField, ImportMapping, ImportRowStatus } from "@quorvel/domain";
import type { ImportRowTable } from "../../db/schema";
import { json } from "../../http/util";
import { pickVariant, readCondition, readDay, readLanguage, readPrice, readQuantity } from "./fields";
import { type CatalogMatcher, CHECK_FROM, type RowKeys, SURE_FROM } from "./matcher";

// One row of an import from its cells to its stored state: the fields read through the
// mapping, the catalogue match, and the status that follows from both.

/** The field errors a user's fix of that field clears. */
export const FIELD_ERRORS = {
  quantity: "bad_quantity",
  price: "bad_price",
  condition: "unknown_condition",
  language: "unknown_language",
} as const;

export function cellOf(cells: string[], mapping: ImportMapping, field: ImportField): string {
  const column = mapping[field];
  return column === null || column === undefined ? "" : (cells[column] ?? "");
}

export function rowKeys(cells: string[], mapping: ImportMapping): RowKeys {
  const language = readLanguage(cellOf(cells, mapping, "language"));
  return {
    name: cellOf(cells, mapping, "name"),
    setCode: cellOf(cells, mapping, "setCode"),
    setName: cellOf(cells, mapping, "setName"),
    number: cellOf(cells, mapping, "number"),
    language: "value" in language ? language.value : null,
  };
}

/** The status a row's errors, match and skip flag give it. */
export function rowStatus(
  row: Pick<ImportRowTable, "errors_json" | "item_id" | "variant" | "confidence">,
): ImportRowStatus {
  if (json<string[]>(row.errors_json, []).length) return "error";
  if (!row.item_id || !row.variant) return "unmatched";
  if (row.confidence >= SURE_FROM) return "matched";
  return row.confidence >= CHECK_FROM ? "check" : "unmatched";
}

export function buildRow(
  importId: string,
  idx: number,
  line: number,
  cells: string[],
  mapping: ImportMapping,
  matcher: CatalogMatcher,
): ImportRowTable {
  const keys = rowKeys(cells, mapping);
  const errors: string[] = [];
  const take = <T>(read: { value: T } | { error: string }, fallback: T): T => {
    if ("value" in read) return read.value;
    errors.push(read.error);
    return fallback;
  };
  const quantity = take(readQuantity(cellOf(cells, mapping, "quantity")), null as number | null);
  const price = take(readPrice(cellOf(cells, mapping, "price")), null);
  const condition = take(readCondition(cellOf(cells, mapping, "condition")), null);
  const language = take(readLanguage(cellOf(cells, mapping, "language")), null);
  const finish = cellOf(cells, mapping, "finish");
  const match = matcher.match(keys);
  const variant = match.item ? pickVariant(match.item.variants, finish) : null;
  if (match.item && !variant) errors.push("unknown_variant");
  const row: ImportRowTable = {
    import_id: importId,
    idx,
    line,
    cells_json: JSON.stringify(cells),
    name: keys.name,
    set_label: keys.setCode || keys.setName,
    number: keys.number,
    finish,
    quantity,
    condition,
    language,
    price,
    acquired_at: readDay(cellOf(cells, mapping, "acquiredAt")),
    item_id: match.item?.id ?? null,
    variant,
    status: "unmatched",
    confidence: match.confidence,
    match_note: match.message,
    errors_json: JSON.stringify(errors),
  };
  row.status = rowStatus(row);
  return row;
}
