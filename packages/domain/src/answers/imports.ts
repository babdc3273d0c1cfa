import { z } from "zod";
import { cursorPage, isoDateTime } from "./common";
import { currency } from "../money";
import { cardLanguage } from "../languages";
import { cardCondition } from "../vocab";

// Collection import from a tracker's or marketplace's export: the file's text is sent inside
// JSON, its columns are mapped onto the fields below, each row is matched against the
// catalogue, and the whole file is added in one step (and can be taken back in one step).

export const IMPORT_LIMITS = {
  /** Characters of file text, as read by the client. */
  contentMax: 2_097_152,
  rowsMax: 10_000,
  filenameMax: 200,
  columnsMax: 200,
  rowPageMax: 200,
} as const;

/** Export layouts recognised by their header row; `generic` is any file with recognisable column names. */
export const IMPORT_FORMATS = ["auto", "tcgplayer", "cardmarket", "collectr", "dragonshield", "generic"] as const;
export type ImportFormat = (typeof IMPORT_FORMATS)[number];
export const IMPORT_FIELDS = [
  "name",
  "setCode",
  "setName",
  "number",
  "language",
  "condition",
  "finish",
  "quantity",
  "price",
  "acquiredAt",
] as const;
export type ImportField = (typeof IMPORT_FIELDS)[number];
/** matched: found with confidence; check: found, worth a look; unmatched and error: need a fix or a skip. */
export const IMPORT_ROW_STATUSES = ["matched", "check", "unmatched", "error", "skipped"] as const;
export type ImportRowStatus = (typeof IMPORT_ROW_STATUSES)[number];
export const IMPORT_STATUSES = ["preview", "committed", "undone"] as const;

/** Which column (0-based) holds each field; null or absent when the file has none. */
export const importMapping = z.partialRecord(
  z.enum(IMPORT_FIELDS),
  z
    .number()
    .int()
    .min(0)
    .max(IMPORT_LIMITS.columnsMax - 1)
    .nullable(),
);
export type ImportMapping = z.infer<typeof importMapping>;

const importFile = {
  filename: z.string().trim().min(1).max(IMPORT_LIMITS.filenameMax),
  content: z.string().min(1).max(IMPORT_LIMITS.contentMax),
  format: z.enum(IMPORT_FORMATS).default("auto"),
};
export const importPreviewBody = z.strictObject(importFile);
export const importCreateBody = z.strictObject({ ...importFile, currency, mapping: importMapping.optional() });
export const importRowsQuery = z.object({
  status: z.enum(["all", "problems", ...IMPORT_ROW_STATUSES]).default("all"),
  cursor: z.string().max(200).optional(),
  limit: z.coerce.number().int().min(1).max(IMPORT_LIMITS.rowPageMax).default(50),
});
export const importRowParams = z.object({ id: z.string().max(64), index: z.coerce.number().int().min(0) });
export const importRowPatch = z.strictObject({
  itemId: z.string().min(1).max(80).optional(),
  variant: z.string().min(1).max(40).optional(),
  quantity: z.number().int().min(1).max(1000).optional(),
  condition: cardCondition.optional(),
  language: cardLanguage.optional(),
  price: z.number().min(0).max(10_000_000).nullable().optional(),
  skip: z.boolean().optional(),
});
export const importCommitBody = z.strictObject({
  /** Rows still unmatched or in error are left out, and listed as such; without it they block the commit. */
  skipUnmatched: z.boolean().default(false),
});

export const importMappingPreview = z.object({
  format: z.enum(IMPORT_FORMATS),
  delimiter: z.string(),
  /** The text was read with the wrong encoding and has been repaired. */
  repairedEncoding: z.boolean(),
  headers: z.array(z.string()),
  mapping: importMapping,
  sample: z.array(z.array(z.string())),
  rowCount: z.number().int(),
});

export const importRow = z.object({
  index: z.number().int(),
  /** The line of the file the row starts on, counting the header as line 1. */
  line: z.number().int(),
  cells: z.array(z.string()),
  name: z.string(),
  setLabel: z.string(),
  number: z.string(),
  quantity: z.number().int().nullable(),
  condition: z.string().nullable(),
  language: z.string().nullable(),
  variant: z.string().nullable(),
  price: z.number().nullable(),
  status: z.enum(IMPORT_ROW_STATUSES),
  /** 0–100: how sure the match is. */
  confidence: z.number().int(),
  message: z.string().nullable(),
  itemId: z.string().nullable(),
  itemName: z.string().nullable(),
  itemNumber: z.string().nullable(),
  itemSetName: z.string().nullable(),
  variants: z.array(z.string()),
});

export const importCounts = z.object({
  total: z.number().int(),
  matched: z.number().int(),
  check: z.number().int(),
  unmatched: z.number().int(),
  error: z.number().int(),
  skipped: z.number().int(),
});

export const importRecord = z.object({
  id: z.string(),
  filename: z.string(),
  format: z.enum(IMPORT_FORMATS),
  currency: z.string(),
  status: z.enum(IMPORT_STATUSES),
  mapping: importMapping,
  counts: importCounts,
  addedCopies: z.number().int(),
  createdAt: isoDateTime,
  committedAt: isoDateTime.nullable(),
  undoneAt: isoDateTime.nullable(),
});
export const importDetail = importRecord.extend({ rows: cursorPage(importRow) });
export const importUndoable = z.object({ items: z.array(importRecord) });
