import { describe, expect, it } from "vitest";
import type { z } from "zod";
import { dealChangeInput, eventInput, openingHours, releaseInput, saleFormatInput, sanctionInput } from "./index";

function firstMessage(schema: z.ZodType, input: unknown): string | null {
  const r = schema.safeParse(input);
  return r.success ? null : r.error.issues[0].message;
}

describe("board and moderation rules", () => {
  it.each([
    [
      saleFormatInput,
      { format: "dsb", dibsPrice: 1, stealPrice: 2, buyoutPrice: 3, timerHours: 2, payWithinHours: 24 },
      "one of 1, 6, 12, 24",
    ],
    [saleFormatInput, { format: "mine", maxPerPerson: 2, payWithinHours: 36 }, "one of 6, 12, 24, 48"],
    [
      saleFormatInput,
      { format: "dsb", dibsPrice: 5, stealPrice: 2, buyoutPrice: 3, timerHours: 6, payWithinHours: 24 },
      "dibs ≤ steal ≤ buyout",
    ],
    [
      saleFormatInput,
      { format: "dsb", dibsPrice: 1, stealPrice: 2, buyoutPrice: 3, timerHours: 6, payWithinHours: 24 },
      null,
    ],
    [dealChangeInput, {}, "nothing to change"],
    [dealChangeInput, { remove: [{ lineId: "l1", reason: "keeping" }] }, null],
    [sanctionInput, { reason: "other", days: 3 }, "note required for other"],
    [sanctionInput, { reason: "spam" }, "give days or until"],
    [sanctionInput, { reason: "spam", days: 3, until: "2030-01-01T00:00:00Z" }, "give days or until"],
    [releaseInput, { name: "Set", language: "en", kind: "expansion", status: "upcoming" }, "a_date_is_required"],
    [eventInput, { kind: "league", title: "Weekly", startsAt: "someday", endsAt: "2030-01-01" }, "invalid_date"],
    [openingHours, { week: { mon: [{ open: "24:00", close: "25:00" }] } }, "HH:MM"],
  ] as const)("%#: %o", (schema, input, message) => {
    expect(firstMessage(schema as z.ZodType, input)).toBe(message);
  });
});
