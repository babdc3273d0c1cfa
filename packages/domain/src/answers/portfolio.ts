import { z } from "zod";
import { cursorPage, isoDate, isoDateTime } from "./common";
import { paging } from "../inputs";

// The portfolio: what the collection is worth, what it cost and what selling from it made.
// Every amount is a whole number of minor units (centavos, cents, yen) of the answer's
// `currency`, so that sums never drift by a fraction.

export const PORTFOLIO_RANGES = ["30d", "90d", "1y", "2y", "all"] as const;
export type PortfolioRange = (typeof PORTFOLIO_RANGES)[number];
export const PORTFOLIO_BREAKDOWNS = ["set", "rarity", "language", "condition"] as const;
export type PortfolioBreakdownBy = (typeof PORTFOLIO_BREAKDOWNS)[number];
export const PORTFOLIO_LOT_SORTS = ["value", "gain", "acquired", "name"] as const;
/** What the timeline can be narrowed to: the kind of change that happened to a copy. */
export const TIMELINE_KINDS = ["acquired", "disposed", "changed", "removed"] as const;
export type TimelineKind = (typeof TIMELINE_KINDS)[number];

const minor = z.number().int();

export const portfolioSummary = z.object({
  currency: z.string(),
  valueMinor: minor,
  /** What the copies with a known price paid cost, at the rate of the day each was acquired. */
  costMinor: minor.nullable(),
  /** Today's value of those same copies less what they cost. */
  unrealisedGainMinor: minor.nullable(),
  realisedGainMinor: minor,
  copies: z.number().int(),
  pricedCopies: z.number().int(),
  unpricedCopies: z.number().int(),
  pendingCount: z.number().int(),
  ratesDate: isoDate.nullable(),
});

export const portfolioHistoryQuery = z.object({ range: z.enum(PORTFOLIO_RANGES).default("1y") });
export const portfolioHistory = z.object({
  currency: z.string(),
  range: z.enum(PORTFOLIO_RANGES),
  points: z.array(z.object({ date: isoDate, valueMinor: minor, costMinor: minor, copies: z.number().int() })),
});

export const portfolioBreakdownQuery = z.object({ by: z.enum(PORTFOLIO_BREAKDOWNS).default("set") });
export const portfolioBreakdown = z.object({
  currency: z.string(),
  by: z.enum(PORTFOLIO_BREAKDOWNS),
  groups: z.array(z.object({ key: z.string(), label: z.string(), copies: z.number().int(), valueMinor: minor })),
});

export const portfolioLotsQuery = z
  .object({ sort: z.enum(PORTFOLIO_LOT_SORTS).default("value"), set: z.string().max(64).optional() })
  .extend(paging.shape);
export const portfolioLot = z.object({
  copyId: z.string(),
  itemId: z.string(),
  name: z.string(),
  number: z.string().nullable(),
  setId: z.string(),
  setName: z.string(),
  variant: z.string(),
  condition: z.string(),
  grader: z.string().nullable(),
  grade: z.number().nullable(),
  quantity: z.number().int(),
  acquiredHow: z.string(),
  acquiredOn: isoDate,
  /** What the whole lot cost, in the answer's currency. */
  costMinor: minor.nullable(),
  valueMinor: minor.nullable(),
  gainMinor: minor.nullable(),
  gainPercent: z.number().nullable(),
});
export const portfolioLotPage = cursorPage(portfolioLot).extend({ currency: z.string() });

export const portfolioDisposal = z.object({
  id: z.string(),
  itemId: z.string(),
  name: z.string(),
  setName: z.string(),
  kind: z.string(),
  status: z.string(),
  quantity: z.number().int(),
  at: isoDate,
  proceedsMinor: minor.nullable(),
  costMinor: minor.nullable(),
  /** Proceeds less cost; null unless both are known. */
  realisedGainMinor: minor.nullable(),
});
export const portfolioDisposals = z.object({
  currency: z.string(),
  items: z.array(portfolioDisposal),
  totals: z.object({ proceedsMinor: minor, costMinor: minor, realisedGainMinor: minor }),
});

export const portfolioPending = z.object({
  currency: z.string(),
  items: z.array(portfolioDisposal),
  proceedsMinor: minor,
});

export const portfolioGoal = z.object({
  kind: z.enum(["set", "cards", "value"]),
  key: z.string(),
  label: z.string(),
  current: z.number().int(),
  target: z.number().int(),
});
export const portfolioGoals = z.object({ currency: z.string(), goals: z.array(portfolioGoal) });

export const portfolioTimelineQuery = z
  .object({ kind: z.enum(TIMELINE_KINDS).optional(), year: z.coerce.number().int().min(1990).max(2200).optional() })
  .extend(paging.shape);
export const portfolioTimelineEntry = z.object({
  id: z.string(),
  kind: z.enum(TIMELINE_KINDS),
  at: isoDateTime,
  itemId: z.string(),
  name: z.string(),
  setId: z.string(),
  setName: z.string(),
  /** Copies added (positive) or taken away (negative); 0 for changes that kept the count. */
  quantityChange: z.number().int(),
  undone: z.boolean(),
});
export const portfolioTimeline = cursorPage(portfolioTimelineEntry);
export const portfolioTimelineFilters = z.object({
  kinds: z.array(z.object({ kind: z.enum(TIMELINE_KINDS), count: z.number().int() })),
  years: z.array(z.object({ year: z.number().int(), count: z.number().int() })),
});
