import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { portfolioHistoryQueryOptions, portfolioSummaryQueryOptions } from "@/features/portfolio/api";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "portfolio",
  validateSearch: searchRules.portfolio,
  loader: ({ context }) => {
    // Started here so the figures and the chart load alongside the screen's code.
    void context.queryClient.prefetchQuery(portfolioSummaryQueryOptions);
    void context.queryClient.prefetchQuery(portfolioHistoryQueryOptions("1y"));
  },
  component: lazyRouteComponent(() => import("@/features/portfolio/portfolio-page"), "PortfolioPage"),
});
