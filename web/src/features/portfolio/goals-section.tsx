// How close the collection is to its next goals: sets nearly complete, the next card count
// and the next round value.
import { useQuery } from "@tanstack/react-query";
import { Card, RetryError, Spinner } from "@/components/ui";
import { formatMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { type PortfolioGoals, portfolioGoalsQueryOptions } from "./api";

type Goal = PortfolioGoals["goals"][number];

function goalText(goal: Goal, currency: string): { title: string; progress: string } {
  if (goal.kind === "set")
    return { title: goal.label, progress: m.portfolio_goal_set({ owned: goal.current, total: goal.target }) };
  if (goal.kind === "cards")
    return {
      title: m.portfolio_goal_cards({ count: goal.target }),
      progress: m.portfolio_goal_cards_progress({ count: goal.current }),
    };
  return {
    title: m.portfolio_goal_value({ amount: formatMinor(goal.target, currency) }),
    progress: formatMinor(goal.current, currency),
  };
}

export function GoalsSection() {
  const goals = useQuery(portfolioGoalsQueryOptions);
  return (
    <section aria-labelledby="portfolio-goals" className="flex flex-col gap-3">
      <h2 id="portfolio-goals" className="text-lg font-semibold">
        {m.portfolio_goals_title()}
      </h2>
      <Card>
        {goals.isPending ? (
          <Spinner label={m.portfolio_loading()} />
        ) : goals.isError && !goals.data ? (
          <RetryError text={m.portfolio_goals_error()} onRetry={goals.refetch} busy={goals.isFetching} />
        ) : !goals.data.goals.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.portfolio_goals_none()}</p>
        ) : (
          <ul className="flex flex-col gap-4">
            {goals.data.goals.map((goal) => {
              const text = goalText(goal, goals.data.currency);
              return (
                <li key={goal.key} className="flex flex-col gap-1">
                  <div className="flex flex-wrap justify-between gap-x-3 text-sm">
                    <span className="font-medium">{text.title}</span>
                    <span className="tabular-nums text-zinc-700 dark:text-zinc-300">{text.progress}</span>
                  </div>
                  <div
                    role="progressbar"
                    aria-label={text.title}
                    aria-valuemin={0}
                    aria-valuemax={goal.target}
                    aria-valuenow={Math.min(goal.current, goal.target)}
                    className="h-2.5 rounded-full bg-zinc-100 dark:bg-zinc-800"
                  >
                    <div
                      className="h-full rounded-full bg-emerald-500"
                      style={{ width: `${Math.min(100, (goal.current / goal.target) * 100)}%` }}
                    />
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </Card>
    </section>
  );
}
