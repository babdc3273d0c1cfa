// "Portfolio": what the collection is worth over time, where the value sits, each lot's gain,
// what was sold and realised, goals, and the timeline of changes.
import { PortfolioTabs } from "@/components/portfolio-tabs";
import { PageTitle } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { Route } from "@/routes/_authed/portfolio";
import { BreakdownSection } from "./breakdown-section";
import { DisposalsSection } from "./disposals-section";
import { GoalsSection } from "./goals-section";
import { LotsSection } from "./lots-section";
import { SummaryCards } from "./summary-cards";
import { TimelineSection } from "./timeline-section";
import { ValueChart } from "./value-chart";

export function PortfolioPage() {
  const { set } = Route.useSearch();
  return (
    <div className="flex flex-col gap-8">
      <PageTitle>{m.nav_portfolio()}</PageTitle>
      <PortfolioTabs current="history" />
      <SummaryCards />
      <ValueChart />
      <div className="grid gap-8 lg:grid-cols-2">
        <BreakdownSection />
        <GoalsSection />
      </div>
      <LotsSection set={set} />
      <DisposalsSection />
      <TimelineSection />
    </div>
  );
}
