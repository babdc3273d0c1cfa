import { copyValueFactor } from "@quorvel/domain";
import type { CopyTable, ItemTable } from "../../db/schema";
import { json } from "../../http/util";
import { variantFactor } from "../catalog/variant-value";

// What a lot is worth now and what was paid for it, both in US dollars: the value by the
// printing's price, the copy's condition or grade and the quantity; the cost by the price
// paid for each copy, converted at today's rate.

export type ValuedLot = Pick<
  CopyTable,
  | "variant"
  | "condition"
  | "sealed_condition"
  | "grader"
  | "grade"
  | "quantity"
  | "purchase_price"
  | "purchase_currency"
> &
  Pick<ItemTable, "usd" | "variants" | "rarity" | "release_date">;

/** The columns of copies joined with items that valuing a lot and its cost reads. */
export const VALUED_LOT_COLUMNS = [
  "copies.variant",
  "copies.condition",
  "copies.sealed_condition",
  "copies.grader",
  "copies.grade",
  "copies.quantity",
  "copies.purchase_price",
  "copies.purchase_currency",
  "items.usd",
  "items.variants",
  "items.rarity",
  "items.release_date",
] as const;

const cents = (n: number) => Math.round(n * 100) / 100;

/** What one copy of the lot is worth against a near-mint copy of the item's headline printing. */
export function lotFactor(
  lot: Pick<
    ValuedLot,
    "variant" | "condition" | "sealed_condition" | "grader" | "grade" | "variants" | "rarity" | "release_date"
  >,
): number {
  const printing = variantFactor(
    { variants: json<string[]>(lot.variants, []), rarity: lot.rarity, releaseDate: lot.release_date },
    lot.variant,
  );
  const copy = copyValueFactor(
    { condition: lot.condition, sealedCondition: lot.sealed_condition, grader: lot.grader, grade: lot.grade },
    lot.release_date,
  );
  return printing * copy;
}

export function lotValueUsd(lot: ValuedLot): number | null {
  if (lot.usd === null) return null;
  return cents(lot.usd * lotFactor(lot) * lot.quantity);
}

/** What the lot cost, or null when no price was given or its currency has no rate. */
export function lotCostUsd(lot: ValuedLot, perUsd: Record<string, number>): number | null {
  if (lot.purchase_price === null || !lot.purchase_currency) return null;
  const rate = perUsd[lot.purchase_currency];
  if (!(rate > 0)) return null;
  return cents((lot.purchase_price * lot.quantity) / rate);
}

export interface ValueAgainstCost {
  valueUsd: number | null;
  /** Paid for the lots whose price is known. */
  costUsd: number | null;
  /** Value of those same lots less what they cost; lots without a price paid are left out. */
  gainUsd: number | null;
}

export function valueAgainstCost(lots: ValuedLot[], perUsd: Record<string, number>): ValueAgainstCost {
  let value: number | null = null;
  let cost: number | null = null;
  let costedValue = 0;
  for (const lot of lots) {
    const v = lotValueUsd(lot);
    const c = lotCostUsd(lot, perUsd);
    if (v !== null) value = (value ?? 0) + v;
    if (c !== null) {
      cost = (cost ?? 0) + c;
      costedValue += v ?? 0;
    }
  }
  return {
    valueUsd: value === null ? null : cents(value),
    costUsd: cost === null ? null : cents(cost),
    gainUsd: cost === null ? null : cents(costedValue - cost),
  };
}
