import { createRoute, lazyRouteComponent } from "@tanstack/react-router";
import { searchRules } from "../search";
import { Route as authedRoute } from "../_authed";

const History = lazyRouteComponent(() => import("@/features/portfolio/portfolio-page"), "PortfolioPage");
const Openings = lazyRouteComponent(() => import("@/features/openings/openings-panel"), "OpeningsPanel");
const Submissions = lazyRouteComponent(() => import("@/features/grading/submissions-panel"), "SubmissionsPanel");

export const Route = createRoute({
  getParentRoute: () => authedRoute,
  path: "portfolio",
  validateSearch: searchRules.portfolio,
  loaderDeps: ({ search }) => ({ tab: search.tab }),
  loader: ({ context, deps }) => {
    if (deps.tab) return;
    // Started here so the figures and the chart load alongside the screen's code.
    void import("@/features/portfolio/api").then(({ portfolioHistoryQueryOptions, portfolioSummaryQueryOptions }) => {
      void context.queryClient.prefetchQuery(portfolioSummaryQueryOptions);
      void context.queryClient.prefetchQuery(portfolioHistoryQueryOptions("1y"));
    });
  },
  component: function PortfolioScreen() {
    const { tab } = Route.useSearch();
    return tab === "openings" ? <Openings /> : tab === "submissions" ? <Submissions /> : <History />;
  },
});
