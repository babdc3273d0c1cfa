import { z } from "zod";
import { acquiredDate, priceRecord } from "./api";
import { cardLanguage } from "./languages";
import { currency } from "./money";
import { acquisitionKind, cardCondition } from "./vocab";

// ---------------------------------------------------------------------------------------
// Card recognition

/** Images one batch request may carry; the client sends 4 at a time. */
export const SCAN_BATCH_MAX_IMAGES = 8;
/** Largest accepted image: uploads are re-encoded below 2 MiB, camera crops are smaller. */
export const SCAN_IMAGE_MAX_BYTES = 4 * 1024 * 1024;
/** Recognitions per user and UTC day. */
export const SCAN_DAILY_LIMIT = 500;
/** Copies one scan session may add per tray item. */
export const SCAN_ITEM_QUANTITY_MAX = 999;
/** Tray items one session may add. */
export const SCAN_SESSION_MAX_ITEMS = 500;

export const scanQuota = z.object({
  limit: z.number().int(),
  used: z.number().int(),
  remaining: z.number().int(),
  /** When the count starts again (the next UTC midnight). */
  resetsAt: z.string(),
});
export type ScanQuota = z.infer<typeof scanQuota>;

export const scanPrinting = z.object({
  itemId: z.string(),
  language: z.string(),
  variants: z.array(z.string()),
  price: priceRecord.nullable(),
});
/** A recognised card with its printings and their prices. */
export const scanCard = z.object({
  cardKey: z.string(),
  name: z.string(),
  number: z.string().nullable(),
  setId: z.string(),
  setName: z.string(),
  printings: z.array(scanPrinting),
});
export type ScanCard = z.infer<typeof scanCard>;

export const scanPick = z.object({ cardKey: z.string(), itemId: z.string() });
export type ScanPick = z.infer<typeof scanPick>;

export const scanResult = z.discriminatedUnion("status", [
  z.object({
    status: z.literal("ok"),
    match: z.enum(["confident", "card", "weak"]),
    pick: scanPick,
    candidates: z.array(scanPick),
    results: z.array(scanCard),
  }),
  z.object({ status: z.literal("limited") }),
  z.object({ status: z.literal("none"), quadFound: z.boolean() }),
  z.object({ status: z.literal("error"), reason: z.string() }),
]);
export type ScanResult = z.infer<typeof scanResult>;

export const scanBatchAnswer = z.object({ items: z.array(scanResult), quota: scanQuota });
export type ScanBatchAnswer = z.infer<typeof scanBatchAnswer>;

export const scanFeedbackBody = z.strictObject({
  /** What the scanner had picked, if anything. */
  pickedItemId: z.string().max(80).nullable(),
  /** What the user says the card is. */
  correctItemId: z.string().max(80).nullable(),
  match: z.enum(["confident", "card", "weak", "none"]),
});

export const SCAN_TARGET_TYPES = ["bulk", "binder", "collection"] as const;
export const scanTarget = z.discriminatedUnion("type", [
  z.strictObject({ type: z.literal("bulk") }),
  z.strictObject({ type: z.literal("binder"), binderId: z.string().min(1).max(64) }),
  z.strictObject({ type: z.literal("collection"), collectionId: z.string().min(1).max(64) }),
]);
export type ScanTarget = z.infer<typeof scanTarget>;

// The currencies a copy can be bought in, as in the add-copy form.
const scanMoney = z.strictObject({ amount: z.number().min(0).max(100_000_000), currency });
export const scanSessionItem = z
  .strictObject({
    itemId: z.string().min(1).max(80),
    quantity: z.number().int().min(1).max(SCAN_ITEM_QUANTITY_MAX),
    condition: cardCondition,
    language: cardLanguage.optional(),
    unitCost: scanMoney.optional(),
    prices: z.array(scanMoney).max(SCAN_ITEM_QUANTITY_MAX).optional(),
  })
  .refine((item) => !(item.unitCost && item.prices), "either unitCost or prices, not both")
  .refine((item) => !item.prices || item.prices.length === item.quantity, "one price per copy");
export const scanSessionBody = z.strictObject({
  sessionId: z.uuid(),
  target: scanTarget,
  items: z.array(scanSessionItem).min(1).max(SCAN_SESSION_MAX_ITEMS),
  acquisitionType: acquisitionKind.optional(),
  acquiredAt: acquiredDate.nullable().optional(),
  seller: z.string().trim().max(120).nullable().optional(),
});
export type ScanSessionBody = z.infer<typeof scanSessionBody>;
export const scanSessionAnswer = z.object({
  sessionId: z.string(),
  /** Copies added (the sum of the quantities). */
  added: z.number().int(),
  /** The inventory batch that the undo request reverts. */
  batchId: z.string(),
  eventIds: z.array(z.string()),
  target: scanTarget,
});

// ---------------------------------------------------------------------------------------
// Product barcodes

export type ProductCodeFormat = "EAN-13" | "UPC-A" | "EAN-8";

/** Whether the last digit is the check digit of the others (weights 3 and 1 from the right). */
export function hasValidCheckDigit(digits: string): boolean {
  if (!/^\d{2,}$/.test(digits)) return false;
  const body = digits.slice(0, -1);
  let sum = 0;
  for (let i = 0; i < body.length; i++) sum += Number(body[body.length - 1 - i]) * (i % 2 === 0 ? 3 : 1);
  return (10 - (sum % 10)) % 10 === Number(digits[digits.length - 1]);
}

/**
 * A product code as printed or scanned: spaces and dashes dropped, 8, 12 or 13 digits with a
 * valid check digit. A 13-digit code with a leading 0 is the EAN form of a UPC-A code and
 * becomes that 12-digit code. Anything else is no product code (null).
 */
export function normalizeProductCode(text: string): { code: string; format: ProductCodeFormat } | null {
  const digits = text.replace(/[\s-]/g, "");
  if (!/^(\d{8}|\d{12}|\d{13})$/.test(digits) || !hasValidCheckDigit(digits)) return null;
  if (digits.length === 8) return { code: digits, format: "EAN-8" };
  if (digits.length === 12) return { code: digits, format: "UPC-A" };
  if (digits.startsWith("0")) return { code: digits.slice(1), format: "UPC-A" };
  return { code: digits, format: "EAN-13" };
}

export const productCode = z.string().trim().max(32);
export const barcodeLookupQuery = z.object({ code: productCode });
export const barcodeBody = z.strictObject({ code: productCode, itemId: z.string().min(1).max(80) });
export const BARCODE_STATUSES = ["catalog", "confirmed", "pending"] as const;
export const barcodeRecord = z.object({
  /** The contributed code's id (to confirm it); null for codes of the catalogue itself. */
  id: z.string().nullable(),
  code: z.string(),
  format: z.enum(["EAN-13", "UPC-A", "EAN-8"]),
  itemId: z.string(),
  status: z.enum(BARCODE_STATUSES),
  confirmations: z.number().int(),
  /** Whether the caller taught or confirmed this code already. */
  mine: z.boolean(),
});
export const barcodeLookupAnswer = z.object({
  code: z.string(),
  format: z.enum(["EAN-13", "UPC-A", "EAN-8"]),
  matches: z.array(barcodeRecord.extend({ product: z.record(z.string(), z.unknown()) })),
});
