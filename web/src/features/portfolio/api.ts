// The portfolio's reads: summary, value history, breakdowns, lots, disposals, pending sales,
// goals and the timeline, each under the `portfolio` family of the data cache.
import { infiniteQueryOptions, queryOptions } from "@tanstack/react-query";
import type {
  PortfolioBreakdownBy,
  PortfolioRange,
  portfolioBreakdown,
  portfolioDisposals,
  portfolioGoals,
  portfolioHistory,
  portfolioLotPage,
  portfolioPending,
  portfolioSummary,
  portfolioTimeline,
  portfolioTimelineFilters,
  PORTFOLIO_LOT_SORTS,
  TimelineKind,
} from "@quorvel/domain";
import { api, unwrap } from "@/lib/api/client";
import type { Revived } from "@/lib/api/revived";

export type PortfolioSummary = Revived<typeof portfolioSummary>;
export type PortfolioHistory = Revived<typeof portfolioHistory>;
export type PortfolioBreakdown = Revived<typeof portfolioBreakdown>;
export type PortfolioLotPage = Revived<typeof portfolioLotPage>;
export type PortfolioLot = PortfolioLotPage["items"][number];
export type PortfolioDisposals = Revived<typeof portfolioDisposals>;
export type PortfolioDisposal = PortfolioDisposals["items"][number];
export type PortfolioPending = Revived<typeof portfolioPending>;
export type PortfolioGoals = Revived<typeof portfolioGoals>;
export type PortfolioTimeline = Revived<typeof portfolioTimeline>;
export type PortfolioTimelineFilters = Revived<typeof portfolioTimelineFilters>;
export type LotSort = (typeof PORTFOLIO_LOT_SORTS)[number];

const LOT_PAGE = 50;
const TIMELINE_PAGE = 40;

export const portfolioKeys = {
  all: ["portfolio"] as const,
  summary: ["portfolio", "summary"] as const,
  history: (range: PortfolioRange) => ["portfolio", "history", range] as const,
  breakdown: (by: PortfolioBreakdownBy) => ["portfolio", "breakdown", by] as const,
  lots: (sort: LotSort, set: string | undefined) => ["portfolio", "lots", sort, set ?? null] as const,
  disposals: ["portfolio", "disposals"] as const,
  pending: ["portfolio", "pending"] as const,
  goals: ["portfolio", "goals"] as const,
  timeline: (kind: TimelineKind | undefined, year: number | undefined) =>
    ["portfolio", "timeline", kind ?? null, year ?? null] as const,
  timelineFilters: ["portfolio", "timeline-filters"] as const,
};

export const portfolioSummaryQueryOptions = queryOptions({
  queryKey: portfolioKeys.summary,
  queryFn: async () => unwrap(await api.portfolio.summary.get<PortfolioSummary>()),
});

export function portfolioHistoryQueryOptions(range: PortfolioRange) {
  return queryOptions({
    queryKey: portfolioKeys.history(range),
    queryFn: async () => unwrap(await api.portfolio.history.get<PortfolioHistory>({ query: { range } })),
  });
}

export function portfolioBreakdownQueryOptions(by: PortfolioBreakdownBy) {
  return queryOptions({
    queryKey: portfolioKeys.breakdown(by),
    queryFn: async () => unwrap(await api.portfolio.breakdown.get<PortfolioBreakdown>({ query: { by } })),
  });
}

export function portfolioLotsQueryOptions(sort: LotSort, set: string | undefined) {
  return infiniteQueryOptions({
    queryKey: portfolioKeys.lots(sort, set),
    queryFn: async ({ pageParam }) =>
      unwrap(
        await api.portfolio.lots.get<PortfolioLotPage>({
          query: { sort, limit: LOT_PAGE, ...(set ? { set } : {}), ...(pageParam ? { cursor: pageParam } : {}) },
        }),
      ),
    initialPageParam: null as string | null,
    getNextPageParam: (page) => page.nextCursor,
  });
}

export const portfolioDisposalsQueryOptions = queryOptions({
  queryKey: portfolioKeys.disposals,
  queryFn: async () => unwrap(await api.portfolio.disposals.get<PortfolioDisposals>()),
});

export const portfolioPendingQueryOptions = queryOptions({
  queryKey: portfolioKeys.pending,
  queryFn: async () => unwrap(await api.portfolio.pending.get<PortfolioPending>()),
});

export const portfolioGoalsQueryOptions = queryOptions({
  queryKey: portfolioKeys.goals,
  queryFn: async () => unwrap(await api.portfolio.goals.get<PortfolioGoals>()),
});

export function portfolioTimelineQueryOptions(kind: TimelineKind | undefined, year: number | undefined) {
  return infiniteQueryOptions({
    queryKey: portfolioKeys.timeline(kind, year),
    queryFn: async ({ pageParam }) =>
      unwrap(
        await api.portfolio.timeline.get<PortfolioTimeline>({
          query: {
            limit: TIMELINE_PAGE,
            ...(kind ? { kind } : {}),
            ...(year ? { year } : {}),
            ...(pageParam ? { cursor: pageParam } : {}),
          },
        }),
      ),
    initialPageParam: null as string | null,
    getNextPageParam: (page) => page.nextCursor,
  });
}

export const portfolioTimelineFiltersQueryOptions = queryOptions({
  queryKey: portfolioKeys.timelineFilters,
  queryFn: async () => unwrap(await api.portfolio.timeline.filters.get<PortfolioTimelineFilters>()),
});
