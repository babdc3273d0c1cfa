// The fields of a copy as typed in the add dialog and the copy editor, read into a request by
// the shared inventory rules. Problems come back per field, so nothing typed is lost.
import {
  addCopyBody,
  CARD_CONDITIONS,
  editCopyBody,
  LOT_QUANTITY_MAX,
  PRICE_MAX,
  SEALED_CONDITIONS,
  type AddCopyBody,
  type CopyRecord,
} from "@quorvel/domain";
import type { z } from "zod";

export type CopyDraft = {
  variant: string;
  /** The card condition, or the sealed condition of a sealed product. */
  condition: string;
  language: string;
  quantity: string;
  price: string;
  currency: string;
  acquiredAt: string;
  /** "" for a raw (ungraded) copy. */
  grader: string;
  grade: string;
  certNumber: string;
  note: string;
};
export type CopyField = keyof CopyDraft;
export type CopyDraftErrors = Partial<Record<CopyField, true>>;
export type EditCopyBody = z.infer<typeof editCopyBody>;

/** The grades a grader can give, best last: 1 to 10 in half steps. */
export const GRADES = Array.from({ length: 19 }, (_, i) => String(1 + i / 2));

export function newCopyDraft(
  item: { variants: string[]; language: string; kind: string },
  currency: string,
): CopyDraft {
  return {
    variant: item.variants[0] ?? "normal",
    condition: item.kind === "sealed" ? "mint" : "NM",
    language: item.language,
    quantity: "1",
    price: "",
    currency,
    acquiredAt: "",
    grader: "",
    grade: "",
    certNumber: "",
    note: "",
  };
}

/** The draft of an existing lot, to edit it. */
export function copyDraftOf(
  copy: Pick<
    CopyRecord,
    | "variant"
    | "sealedCondition"
    | "condition"
    | "language"
    | "quantity"
    | "purchasePrice"
    | "purchaseCurrency"
    | "acquiredAt"
    | "grader"
    | "grade"
    | "certNumber"
    | "note"
  >,
  currency: string,
): CopyDraft {
  return {
    variant: copy.variant,
    condition: copy.sealedCondition ?? copy.condition,
    language: copy.language,
    quantity: String(copy.quantity),
    price: copy.purchasePrice === null ? "" : String(copy.purchasePrice),
    currency: copy.purchaseCurrency ?? currency,
    acquiredAt: copy.acquiredAt ?? "",
    grader: copy.grader ?? "",
    grade: copy.grade === null ? "" : String(copy.grade),
    certNumber: copy.certNumber ?? "",
    note: copy.note ?? "",
  };
}

// Which draft field a problem the shared rules report on a request field belongs to.
const FIELD_OF: Record<string, CopyField> = {
  variant: "variant",
  language: "language",
  quantity: "quantity",
  condition: "condition",
  sealedCondition: "condition",
  purchasePrice: "price",
  purchaseCurrency: "currency",
  acquiredAt: "acquiredAt",
  grader: "grader",
  grade: "grade",
  certNumber: "certNumber",
  note: "note",
};

/**
 * Everything but the item and the quantity, with an emptied field sent as null so that an
 * edit clears it. A price is optional; written, it is a number with at most two decimals, a
 * comma read as the decimal mark.
 */
function readFields(draft: CopyDraft, sealed: boolean, errors: CopyDraftErrors) {
  const priceText = draft.price.trim().replace(",", ".");
  let purchasePrice: number | null = null;
  if (priceText) {
    purchasePrice = /^\d+(\.\d{1,2})?$/.test(priceText) ? Number(priceText) : Number.NaN;
    if (!Number.isFinite(purchasePrice) || purchasePrice > PRICE_MAX) errors.price = true;
  }
  const conditions: readonly string[] = sealed ? SEALED_CONDITIONS : CARD_CONDITIONS;
  if (!conditions.includes(draft.condition)) errors.condition = true;
  const graded = draft.grader !== "";
  const grade = graded && draft.grade ? Number(draft.grade) : null;
  const certNumber = graded ? draft.certNumber.trim() || null : null;
  return {
    variant: draft.variant,
    language: draft.language,
    ...(sealed ? { sealedCondition: draft.condition } : { condition: draft.condition }),
    purchasePrice,
    purchaseCurrency: purchasePrice === null ? null : draft.currency,
    ...(purchasePrice === null ? {} : { acquiredHow: "purchase" as const }),
    acquiredAt: draft.acquiredAt || null,
    grader: graded ? draft.grader : null,
    grade,
    certNumber,
    note: draft.note.trim() || null,
  };
}

function fieldErrors(issues: z.core.$ZodIssue[], errors: CopyDraftErrors): CopyDraftErrors {
  for (const issue of issues) {
    const field = FIELD_OF[String(issue.path[0])];
    if (field) errors[field] = true;
  }
  // A problem with no field of its own still must not pass as a success.
  return Object.keys(errors).length ? errors : { variant: true };
}

/** The body that adds the drafted lot of `item`, or the fields to correct. */
export function addCopyRequest(
  item: { id: string; kind: string },
  draft: CopyDraft,
): { body: AddCopyBody } | { errors: CopyDraftErrors } {
  const errors: CopyDraftErrors = {};
  const quantityText = draft.quantity.trim();
  const quantity = /^\d+$/.test(quantityText) ? Number(quantityText) : Number.NaN;
  if (!Number.isInteger(quantity) || quantity < 1 || quantity > LOT_QUANTITY_MAX) errors.quantity = true;
  const fields = readFields(draft, item.kind === "sealed", errors);
  if (Object.keys(errors).length) return { errors };
  const parsed = addCopyBody.safeParse({ itemId: item.id, quantity, ...withoutNulls(fields) });
  return parsed.success ? { body: parsed.data } : { errors: fieldErrors(parsed.error.issues, errors) };
}

/** The change that makes a lot what the draft says (the quantity changes elsewhere), or the fields to correct. */
export function editCopyRequest(
  copy: Pick<CopyRecord, "sealedCondition">,
  draft: CopyDraft,
): { body: EditCopyBody } | { errors: CopyDraftErrors } {
  const errors: CopyDraftErrors = {};
  const fields = readFields(draft, copy.sealedCondition !== null, errors);
  if (Object.keys(errors).length) return { errors };
  const parsed = editCopyBody.safeParse(fields);
  return parsed.success ? { body: parsed.data } : { errors: fieldErrors(parsed.error.issues, errors) };
}

/** A new lot leaves out what it does not have rather than sending nulls. */
function withoutNulls<T extends Record<string, unknown>>(fields: T): Partial<T> {
  return Object.fromEntries(Object.entries(fields).filter(([, v]) => v !== null)) as Partial<T>;
}
