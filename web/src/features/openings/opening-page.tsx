// One pack opening: what was opened, where and when, what it cost against what the pulls are
// worth today, every pull with its picture, and the set's pull rates from everyone's openings.
import { useState } from "react";
import { Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, ErrorText, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { CardPicture } from "@/components/card-picture";
import { rarityName, variantName } from "@/lib/catalogue-names";
import { formatDay } from "@/lib/dates";
import { formatMinor, formatSignedMinor } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { getLocale } from "@/paraglide/runtime.js";
import { Route } from "@/routes/_authed/openings.$openingId";
import { type Opening, openingQueryOptions, pullRatesQueryOptions, useDeleteOpening } from "./api";

export function OpeningPage() {
  const { openingId } = Route.useParams();
  const opening = useQuery(openingQueryOptions(openingId));
  if (opening.isPending) return <PageSpinner />;
  if (!opening.data)
    return <RetryError text={m.openings_load_failed()} onRetry={opening.refetch} busy={opening.isFetching} />;
  return <OpeningView opening={opening.data} />;
}

function OpeningView({ opening }: { opening: Opening }) {
  const locale = getLocale();
  const navigate = useNavigate();
  const [error, setError] = useState<string | null>(null);
  const remove = useDeleteOpening({
    onSuccess: () => navigate({ to: "/portfolio", search: { tab: "openings" } }),
    onError: () => setError(m.openings_delete_failed()),
  });
  const money = (minor: number) => formatMinor(minor, opening.valueCurrency);
  const gain = opening.costMinor === null ? null : opening.pulledValueMinor - opening.costMinor;
  return (
    <div className="flex flex-col gap-6">
      <PageTitle
        actions={
          <Button variant="danger" busy={remove.isPending} onClick={() => remove.mutate(opening.id)}>
            {m.openings_delete()}
          </Button>
        }
      >
        {opening.productName ?? opening.setName ?? m.openings_title()}
      </PageTitle>
      <p className="text-sm text-zinc-600 dark:text-zinc-400">
        {[formatDay(opening.openedAt, locale), opening.place, opening.setName].filter(Boolean).join(" · ")}
      </p>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <dl className="grid grid-cols-1 gap-3 min-[480px]:grid-cols-3">
        <Figure label={m.openings_cost()} value={opening.costMinor === null ? "—" : money(opening.costMinor)} />
        <Figure label={m.openings_pulled_value()} value={money(opening.pulledValueMinor)} />
        <Figure
          label={m.openings_result()}
          value={gain === null ? "—" : formatSignedMinor(gain, opening.valueCurrency)}
          tone={
            gain === null ? "" : gain >= 0 ? "text-emerald-700 dark:text-emerald-400" : "text-red-700 dark:text-red-400"
          }
        />
      </dl>
      {!opening.addedToCollection ? <p className="text-sm">{m.openings_not_added()}</p> : null}
      <section aria-labelledby="opening-pulls" className="flex flex-col gap-3">
        <h2 id="opening-pulls" className="text-lg font-semibold">
          {m.openings_pulls({ count: opening.pullCount })}
        </h2>
        <ul className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-5">
          {opening.pulls.map((p, i) => (
            // biome-ignore lint/suspicious/noArrayIndexKey: pulls are shown in the order they were logged and never move
            <li key={i}>
              <Link
                to="/items/$itemId"
                params={{ itemId: p.itemId }}
                className="flex h-full flex-col gap-2 rounded-2xl border border-zinc-200 bg-white p-3 shadow-sm hover:border-amber-400 dark:border-zinc-800 dark:bg-zinc-900"
              >
                <CardPicture
                  item={{ kind: "card", name: p.name, setName: opening.setName ?? "", number: p.number }}
                  decorative
                  className="mx-auto w-2/3"
                />
                <span className="font-medium">
                  {p.quantity > 1 ? `${p.quantity} × ` : ""}
                  {p.name}
                </span>
                <span className="text-xs text-zinc-600 dark:text-zinc-400">
                  {[rarityName(p.rarity), variantName(p.variant)].filter(Boolean).join(" · ")}
                </span>
                <span className="text-sm tabular-nums">
                  {p.valueMinor === null ? m.portfolio_no_price() : money(p.valueMinor)}
                </span>
              </Link>
            </li>
          ))}
        </ul>
      </section>
      {opening.setId ? <PullRatesChart setId={opening.setId} /> : null}
    </div>
  );
}

function Figure({ label, value, tone = "" }: { label: string; value: string; tone?: string }) {
  return (
    <div className="rounded-2xl border border-zinc-200 bg-white p-4 shadow-sm dark:border-zinc-800 dark:bg-zinc-900">
      <dt className="text-sm text-zinc-600 dark:text-zinc-400">{label}</dt>
      <dd className={`text-2xl font-semibold tabular-nums ${tone}`}>{value}</dd>
    </div>
  );
}

/** Cards of each rarity per opening of the set, from every collector's logged openings. */
function PullRatesChart({ setId }: { setId: string }) {
  const rates = useQuery(pullRatesQueryOptions(setId));
  if (!rates.data?.rarities.length) return null;
  const top = Math.max(...rates.data.rarities.map((r) => r.perOpening), 0.01);
  const number = new Intl.NumberFormat(getLocale(), { maximumFractionDigits: 2 });
  return (
    <section aria-labelledby="opening-rates" className="flex flex-col gap-3">
      <h2 id="opening-rates" className="text-lg font-semibold">
        {m.openings_rates_title({ set: rates.data.setName })}
      </h2>
      <Card className="flex flex-col gap-3">
        <p className="text-sm text-zinc-600 dark:text-zinc-400">
          {m.openings_rates_from({ count: rates.data.openings })}
        </p>
        <ul className="flex flex-col gap-2">
          {rates.data.rarities.map((r) => (
            <li key={r.rarity} className="flex flex-col gap-1">
              <div className="flex justify-between gap-3 text-sm">
                <span>{rarityName(r.rarity) ?? m.portfolio_no_rarity()}</span>
                <span className="tabular-nums">{m.openings_per_opening({ count: number.format(r.perOpening) })}</span>
              </div>
              <div className="h-2.5 rounded-full bg-zinc-100 dark:bg-zinc-800" aria-hidden="true">
                <div className="h-full rounded-full bg-sky-500" style={{ width: `${(r.perOpening / top) * 100}%` }} />
              </div>
            </li>
          ))}
        </ul>
      </Card>
    </section>
  );
}
