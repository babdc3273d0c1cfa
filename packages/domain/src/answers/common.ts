import { z } from "zod";

/**
 * Every point in time an answer carries: ISO 8601 in UTC with milliseconds and `Z`
 * (`2025-03-01T09:30:00.000Z`), the form `Date.prototype.toISOString` writes. Calendar days
 * (a release date, a date of birth) are plain `YYYY-MM-DD` strings instead.
 */
export const isoDateTime = z.iso.datetime({ precision: 3 });
export const isoDate = z.iso.date();

/** A page of a list that continues from an opaque cursor. */
export const cursorPage = <T extends z.ZodType>(item: T) =>
  z.object({ items: z.array(item), nextCursor: z.string().nullable() });

/** A whole list in one answer. */
export const itemList = <T extends z.ZodType>(item: T) => z.object({ items: z.array(item) });

export const countAnswer = z.object({ count: z.number().int() });
export const updatedAnswer = z.object({ updated: z.number().int() });
