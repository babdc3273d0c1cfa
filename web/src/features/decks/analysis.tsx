// The analysis beside a deck: counts by section, whether it is legal in its format and why
// not, and how many of its cards the user still misses.
import { Card } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import type { DeckAnalysis } from "./api";
import { formatName, issueText, sectionName } from "./format";

export function AnalysisPanel({ analysis }: { analysis: DeckAnalysis | null }) {
  return (
    <Card className="h-fit lg:sticky lg:top-4">
      <h2 className="mb-3 font-semibold">{m.decks_analysis_heading()}</h2>
      {!analysis ? (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.decks_analysis_pending()}</p>
      ) : (
        <div className="flex flex-col gap-3 text-sm" data-testid="deck-analysis">
          <p className="text-lg font-bold tabular-nums">{m.decks_total({ count: analysis.total })}</p>
          <ul className="grid grid-cols-3 gap-2 text-center">
            {(["pokemon", "trainer", "energy"] as const).map((s) => (
              <li key={s} className="rounded-lg bg-zinc-100 p-2 dark:bg-zinc-800">
                <span className="block text-lg font-bold tabular-nums">{analysis.counts[s]}</span>
                <span className="text-xs">{sectionName(s)}</span>
              </li>
            ))}
          </ul>
          <p
            className={
              analysis.legal
                ? "font-semibold text-emerald-700 dark:text-emerald-400"
                : "font-semibold text-red-700 dark:text-red-300"
            }
          >
            {analysis.legal
              ? m.decks_legal({ format: formatName(analysis.format) })
              : m.decks_not_legal({ format: formatName(analysis.format) })}
          </p>
          {analysis.issues.length ? (
            <ul className="list-inside list-disc text-zinc-700 dark:text-zinc-300">
              {analysis.issues.map((issue, i) => (
                <li key={`${issue.code}-${issue.itemId ?? issue.name ?? i}`}>{issueText(issue)}</li>
              ))}
            </ul>
          ) : null}
          <p>{analysis.missingCount ? m.decks_missing({ count: analysis.missingCount }) : m.decks_all_owned()}</p>
        </div>
      )}
    </Card>
  );
}
