import { z } from "zod";
import { isoDateTime } from "./common";

// Support: the running costs that optional tips pay for, and the tip prompt (/v1/support).

export const supportCost = z.object({
  id: z.string(),
  label: z.string(),
  amount: z.number(),
  currency: z.string(),
  period: z.string(),
  note: z.string().nullable(),
  since: isoDateTime,
  endedAt: isoDateTime.nullable(),
});
export type SupportCost = z.infer<typeof supportCost>;

/** The running costs and their monthly total in one currency (null without a rate for every cost). */
export const supportCosts = z.object({
  items: z.array(supportCost),
  total: z.number().nullable(),
  period: z.literal("month"),
  currency: z.string(),
});
export type SupportCosts = z.infer<typeof supportCosts>;
export const adminCostList = z.object({
  items: z.array(supportCost.extend({ active: z.boolean(), updatedAt: isoDateTime, updatedBy: z.string().nullable() })),
});

export const supportSummary = z.object({
  supporter: z.boolean(),
  tipCount: z.number().int(),
  firstTipAt: isoDateTime.nullable(),
  lastTipAt: isoDateTime.nullable(),
  totals: z.array(z.object({ amount: z.number(), currency: z.string() })),
});
export type SupportSummary = z.infer<typeof supportSummary>;

export const supportPrompt = z.object({
  show: z.boolean(),
  reason: z.string().nullable(),
  dismissedAt: isoDateTime.nullable(),
  snoozedUntil: isoDateTime.nullable(),
  never: z.boolean(),
});
export type SupportPrompt = z.infer<typeof supportPrompt>;
