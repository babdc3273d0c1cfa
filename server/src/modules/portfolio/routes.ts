import type { AppContext } from "../../context";
import type { App } from "../../http/schema";
import { requireUser } from "../../auth/session";
import {
  portfolioBreakdown,
  portfolioBreakdownQuery,
  portfolioDisposals,
  portfolioGoals,
  portfolioHistory,
  portfolioHistoryQuery,
  portfolioLotPage,
  portfolioLotsQuery,
  portfolioPending,
  portfolioSummary,
  portfolioTimeline,
  portfolioTimelineFilters,
  portfolioTimelineQuery,
} from "@quorvel/domain";
import { PortfolioService } from "./service";

const signedIn = { access: requireUser };

export function portfolioRoutes(app: App, { db }: AppContext): void {
  const portfolio = new PortfolioService(db);

  app.get("/v1/portfolio/summary", { config: signedIn, schema: { response: { 200: portfolioSummary } } }, (request) =>
    portfolio.summary(requireUser(request).id),
  );

  app.get(
    "/v1/portfolio/history",
    { config: signedIn, schema: { querystring: portfolioHistoryQuery, response: { 200: portfolioHistory } } },
    (request) => portfolio.history(requireUser(request).id, request.query.range),
  );

  app.get(
    "/v1/portfolio/breakdown",
    { config: signedIn, schema: { querystring: portfolioBreakdownQuery, response: { 200: portfolioBreakdown } } },
    (request) => portfolio.breakdown(requireUser(request).id, request.query.by),
  );

  app.get(
    "/v1/portfolio/lots",
    { config: signedIn, schema: { querystring: portfolioLotsQuery, response: { 200: portfolioLotPage } } },
    (request) => portfolio.lots(requireUser(request).id, request.query),
  );

  app.get(
    "/v1/portfolio/disposals",
    { config: signedIn, schema: { response: { 200: portfolioDisposals } } },
    (request) => portfolio.disposals(requireUser(request).id),
  );

  app.get("/v1/portfolio/pending", { config: signedIn, schema: { response: { 200: portfolioPending } } }, (request) =>
    portfolio.pending(requireUser(request).id),
  );

  app.get("/v1/portfolio/goals", { config: signedIn, schema: { response: { 200: portfolioGoals } } }, (request) =>
    portfolio.goals(requireUser(request).id),
  );

  app.get(
    "/v1/portfolio/timeline",
    { config: signedIn, schema: { querystring: portfolioTimelineQuery, response: { 200: portfolioTimeline } } },
    (request) => portfolio.timeline(requireUser(request).id, request.query),
  );

  app.get(
    "/v1/portfolio/timeline/filters",
    { config: signedIn, schema: { response: { 200: portfolioTimelineFilters } } },
    (request) => portfolio.timelineFilters(requireUser(request).id),
  );
}
