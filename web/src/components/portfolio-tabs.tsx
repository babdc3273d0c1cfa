// The tabs of "Portfolio": the collection's value and history, pack openings and grading submissions.
import { Link } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";

const TAB = "rounded-t-lg border-b-2 px-4 py-2 text-sm font-semibold";

export function PortfolioTabs({ current }: { current: "history" | "openings" | "submissions" }) {
  return (
    <nav aria-label={m.portfolio_tabs()} className="flex gap-1 border-b border-zinc-200 dark:border-zinc-800">
      <Link
        to="/portfolio"
        search={{}}
        aria-current={current === "history" ? "page" : undefined}
        className={`${TAB} ${current === "history" ? "border-amber-500" : "border-transparent hover:border-zinc-300"}`}
      >
        {m.portfolio_tab_history()}
      </Link>
      <Link
        to="/portfolio"
        search={{ tab: "openings" }}
        aria-current={current === "openings" ? "page" : undefined}
        className={`${TAB} ${current === "openings" ? "border-amber-500" : "border-transparent hover:border-zinc-300"}`}
      >
        {m.portfolio_tab_openings()}
      </Link>
      <Link
        to="/portfolio"
        search={{ tab: "submissions" }}
        aria-current={current === "submissions" ? "page" : undefined}
        className={`${TAB} ${current === "submissions" ? "border-amber-500" : "border-transparent hover:border-zinc-300"}`}
      >
        {m.portfolio_tab_submissions()}
      </Link>
    </nav>
  );
}
