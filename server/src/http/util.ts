import crypto from "node:crypto";
import type { z } from "zod";
import { ApiError, validationError } from "./errors";

export const newId = (): string => crypto.randomUUID();
export const nowIso = (): string => new Date().toISOString();
export const sha256 = (text: string): string => crypto.createHash("sha256").update(text).digest("hex");
export const randomToken = (bytes = 32): string => crypto.randomBytes(bytes).toString("base64url");

/** Validates input against a shared schema; failures become a `validation_failed` answer. */
export function parse<T extends z.ZodType>(schema: T, input: unknown): z.output<T> {
  const result = schema.safeParse(input ?? {});
  if (!result.success) throw validationError(result.error);
  return result.data;
}

// Cursors are opaque to clients; inside they are base64url JSON so a page position can
// carry whatever its list sorts by.
export function encodeCursor(value: unknown): string {
  return Buffer.from(JSON.stringify(value)).toString("base64url");
}
export function decodeCursor<T>(cursor: string | undefined, check: (v: unknown) => v is T): T | null {
  if (!cursor) return null;
  try {
    const value = JSON.parse(Buffer.from(cursor, "base64url").toString("utf8"));
    if (check(value)) return value;
  } catch {
    // fall through to the validation error below
  }
  throw new ApiError(400, "validation_failed", "invalid cursor", {
    issues: [{ path: "cursor", message: "invalid cursor" }],
  });
}

// No list is paged this deep; a larger offset in a cursor was made up, and the databases
// refuse offsets beyond their integer range.
const MAX_CURSOR_OFFSET = 10_000_000;

export const isOffset = (v: unknown): v is { o: number } =>
  typeof v === "object" &&
  v !== null &&
  Number.isInteger((v as { o: unknown }).o) &&
  (v as { o: number }).o >= 0 &&
  (v as { o: number }).o <= MAX_CURSOR_OFFSET;

/**
 * JSON with the keys of every object in sorted order, so that two documents that differ only
 * in how their keys were ordered encode the same.
 */
export function canonicalJson(value: unknown): string {
  return JSON.stringify(value, (_key, v: unknown) =>
    isRecord(v)
      ? Object.fromEntries(
          Object.keys(v)
            .sort()
            .map((k) => [k, v[k]]),
        )
      : v,
  );
}

export const json = <T>(text: string | null | undefined, fallback: T): T => {
  if (!text) return fallback;
  try {
    return JSON.parse(text) as T;
  } catch {
    return fallback;
  }
};

/** A position in a list sorted newest first by a time and then an id. */
export interface TimeCursor {
  t: string;
  id: string;
}
export const isTimeCursor = (v: unknown): v is TimeCursor =>
  typeof v === "object" && v !== null && "t" in v && typeof v.t === "string" && "id" in v && typeof v.id === "string";

export const isRecord = (v: unknown): v is Record<string, unknown> =>
  typeof v === "object" && v !== null && !Array.isArray(v);
