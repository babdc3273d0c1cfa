import { z } from "zod";
import { isoDateTime } from "./common";
import { earnedBadge } from "./social";

/** How the value of today's collection moved over the last `days` days. */
export const valueChange = z.object({ days: z.number().int(), amount: z.number(), percent: z.number().nullable() });
export type ValueChange = z.infer<typeof valueChange>;

export const dashboardSummary = z.object({
  totals: z.object({ copies: z.number(), cards: z.number(), distinctCards: z.number(), sealed: z.number() }),
  value: z.object({
    amount: z.number(),
    currency: z.string(),
    pricedCopies: z.number(),
    unpricedCopies: z.number(),
    ratesDate: z.string().nullable(),
    change7d: valueChange.nullable(),
    change30d: valueChange.nullable(),
  }),
  recentCopies: z.array(
    z.object({
      id: z.string(),
      itemId: z.string(),
      name: z.string(),
      number: z.string().nullable(),
      kind: z.string(),
      setId: z.string(),
      setName: z.string(),
      variant: z.string(),
      quantity: z.number(),
      addedAt: isoDateTime,
    }),
  ),
  closestSets: z.array(
    z.object({ setId: z.string(), setName: z.string(), owned: z.number(), total: z.number(), complete: z.boolean() }),
  ),
  activeOffers: z.number(),
  unread: z.object({ notifications: z.number(), conversations: z.number() }),
  newestBadges: z.array(earnedBadge),
});
export type DashboardSummary = z.infer<typeof dashboardSummary>;
