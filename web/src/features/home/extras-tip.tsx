// "Sell your extras" on the dashboard: how many spare copies wait and what they are worth,
// until the user puts the tip away. It returns once more extras have piled up than then.
import { useState } from "react";
import { Link } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card } from "@/components/ui";
import { StrokeIcon } from "@/components/ui/icon";
import { useMoney } from "@/features/catalog";
import { extrasTipQueryOptions } from "@/features/extras/api";
import { featureEnabled, metaQueryOptions } from "@/lib/meta";
import { usdValue } from "@/lib/money";
import { m } from "@/paraglide/messages.js";

const DISMISSED_KEY = "quorvel.extrasTipDismissed";

function dismissedAt(): number {
  try {
    const count = Number(localStorage.getItem(DISMISSED_KEY));
    return Number.isInteger(count) && count > 0 ? count : 0;
  } catch {
    return 0;
  }
}

export function ExtrasTip() {
  const { data: meta } = useQuery(metaQueryOptions);
  const board = featureEnabled(meta, "board");
  const tip = useQuery({ ...extrasTipQueryOptions, enabled: board });
  const { currency, rates } = useMoney();
  const [hiddenUpTo, setHiddenUpTo] = useState(dismissedAt);
  if (!board || !tip.data?.show || tip.data.count <= hiddenUpTo) return null;
  const { count } = tip.data;
  const value = usdValue(tip.data.valueUsd, currency, rates);
  const dismiss = () => {
    try {
      localStorage.setItem(DISMISSED_KEY, String(count));
    } catch {
      // storage refused: the tip stays away for this visit only
    }
    setHiddenUpTo(count);
  };
  return (
    <Card className="lg:col-span-3">
      <section
        aria-labelledby="extras-tip-title"
        className="flex flex-wrap items-center gap-4"
        data-testid="extras-tip"
      >
        <span
          aria-hidden="true"
          className="inline-flex size-11 shrink-0 items-center justify-center rounded-full bg-amber-100 text-amber-700 dark:bg-amber-400/15 dark:text-amber-300"
        >
          <StrokeIcon className="size-6">
            <path d="M3 9h18l-2 11H5L3 9Zm4 0V6a5 5 0 0 1 10 0v3" />
          </StrokeIcon>
        </span>
        <div className="flex min-w-0 flex-1 basis-56 flex-col gap-0.5">
          <h2 id="extras-tip-title" className="text-base font-semibold">
            {m.home_extras_tip_title()}
          </h2>
          <p className="text-sm text-zinc-600 dark:text-zinc-400">
            {value ? m.home_extras_tip_text({ count, value }) : m.home_extras_tip_text_plain({ count })}
          </p>
        </div>
        <div className="flex flex-wrap gap-2">
          <Link
            to="/extras"
            search={{ kind: "wts" }}
            className="inline-flex items-center justify-center rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950 hover:bg-amber-400 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500"
          >
            {m.home_extras_tip_open()}
          </Link>
          <Button variant="ghost" onClick={dismiss}>
            {m.home_extras_tip_dismiss()}
          </Button>
        </div>
      </section>
    </Card>
  );
}
