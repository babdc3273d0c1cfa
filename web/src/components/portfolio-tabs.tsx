// The tabs of "Portfolio": the collection's value and history, and the pack openings.
import { Link } from "@tanstack/react-router";
import { m } from "@/paraglide/messages.js";

const TAB = "rounded-t-lg border-b-2 px-4 py-2 text-sm font-semibold";

export function PortfolioTabs({ current }: { current: "history" | "openings" }) {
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
    </nav>
  );
}
