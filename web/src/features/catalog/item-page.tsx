// One catalogue item: what it is, its variants, its prices and their history, the user's own
// copies of it, and adding more copies to "My cards".
import { useState } from "react";
import { getRouteApi, Link, useNavigate, useRouter } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, EmptyState, RetryError } from "@/components/ui";
import { Segmented } from "@/components/ui/segmented";
import { PRICE_HISTORY_RANGES } from "@quorvel/domain";
import { CardPicture } from "@/components/card-picture";
import { LabeledSelect } from "@/components/ui/select-field";
import { QuickCopyButtons } from "@/components/quick-copy-buttons";
import { Modal } from "@/components/ui/modal";
import { formatMoney, usdValue } from "@/lib/money";
import { isSafeRedirect } from "@/lib/paths";
import { getLocale } from "@/paraglide/runtime.js";
import { WishHeart } from "@/features/wishlists";
import { m } from "@/paraglide/messages.js";
import {
  catalogItemQueryOptions,
  lotsQueryOptions,
  priceHistoryQueryOptions,
  type ItemDetail,
  type Lot,
  type PriceHistoryRange,
} from "./api";
import {
  formatDay,
  GRID,
  isNotFound,
  ItemTile,
  languageName,
  Loading,
  PriceTag,
  productTypeName,
  sealedConditionName,
  useMoney,
} from "./components";
import { cardTypeName, rarityName, variantName } from "@/lib/catalogue-names";
import { chartGeometry, GRADE_CHOICES, type GradeChoice, itemPrice, printingScale, scaledPrice } from "./model";
import { AddCopyDialog } from "./add-copy-dialog";

const route = getRouteApi("/_authed/items/$itemId");

export function ItemRoutePage() {
  const { itemId } = route.useParams();
  const { from, zoom } = route.useSearch();
  const item = useQuery(catalogItemQueryOptions(itemId));
  const back = isSafeRedirect(from) ? from : null;
  if (item.isPending) return <Loading />;
  if (item.isError) {
    return (
      <div className="flex max-w-xl flex-col gap-3">
        <BackLink to={back} />
        <h1 className="text-2xl font-bold tracking-tight">{m.title_item()}</h1>
        {isNotFound(item.error) ? (
          <EmptyState title={m.catalog_item_unknown_title()} text={m.catalog_item_unknown_text()} />
        ) : (
          <RetryError text={m.catalog_item_error()} onRetry={item.refetch} busy={item.isFetching} />
        )}
      </div>
    );
  }
  return <ItemView item={item.data} back={back} zoomed={!!zoom} />;
}

function BackLink({ to }: { to: string | null }) {
  const className = "text-sm font-medium text-zinc-600 hover:underline dark:text-zinc-400";
  // A "from" address is already checked to stay inside the client.
  const router = useRouter();
  return to ? (
    <a
      href={to}
      className={className}
      onClick={(e) => {
        e.preventDefault();
        router.history.push(to);
      }}
    >
      ← {m.catalog_back()}
    </a>
  ) : (
    <Link to="/cards" className={className}>
      ← {m.catalog_back_to_cards()}
    </Link>
  );
}

/** The printing a page opens on: the plainest one, whose price is the item's own. */
const headlineVariant = (item: ItemDetail) =>
  item.variantPrices?.find((v) => v.usd !== null && v.usd === item.price?.usd)?.variant ?? item.variants[0] ?? null;

function ItemView({ item, back, zoomed }: { item: ItemDetail; back: string | null; zoomed: boolean }) {
  const [adding, setAdding] = useState(false);
  const [variant, setVariant] = useState<string | null>(() => headlineVariant(item));
  const [grade, setGrade] = useState<GradeChoice>("raw");
  const scale = printingScale(item, variant, grade);
  const price = scaledPrice(item.price, scale);
  const navigate = useNavigate();
  const unzoom = () =>
    void navigate({
      to: "/items/$itemId",
      params: { itemId: item.id },
      search: (prev: Record<string, unknown>) => ({ ...prev, zoom: undefined }),
      replace: true,
    });
  const locale = getLocale();
  const facts: Array<[string, string]> = [];
  if (item.number)
    facts.push([
      m.catalog_fact_number(),
      item.set.officialCount ? `${item.number} / ${item.set.officialCount}` : item.number,
    ]);
  const rarity = rarityName(item.rarity);
  if (rarity) facts.push([m.catalog_filter_rarity(), rarity]);
  if (item.kind === "sealed" && item.productType)
    facts.push([m.catalog_fact_product(), productTypeName(item.productType)]);
  facts.push([m.catalog_filter_language(), languageName(item.language)]);
  if (item.types?.length) facts.push([m.catalog_filter_type(), item.types.map(cardTypeName).join(", ")]);
  if (item.illustrator) facts.push([m.catalog_fact_illustrator(), item.illustrator]);
  const released = formatDay(item.releaseDate, locale);
  if (released) facts.push([m.catalog_set_released(), released]);

  return (
    <article className="flex flex-col gap-6">
      <BackLink to={back} />
      <div className="grid gap-6 md:grid-cols-[14rem_minmax(0,1fr)]">
        <div className="mx-auto w-48 md:w-full">
          <Link
            to="/items/$itemId"
            params={{ itemId: item.id }}
            search={(prev: Record<string, unknown>) => ({ ...prev, zoom: "on" })}
            aria-label={m.catalog_zoom({ name: item.name })}
            className="block rounded-lg focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500"
          >
            <CardPicture item={item} size="large" decorative />
          </Link>
        </div>
        <div className="flex min-w-0 flex-col gap-4">
          <div className="flex flex-col gap-1">
            <div className="flex items-start gap-2">
              <h1 className="break-words text-2xl font-bold tracking-tight">{item.name}</h1>
              <WishHeart itemId={item.id} itemName={item.name} className="shrink-0" />
            </div>
            <Link
              to="/sets/$setId"
              params={{ setId: item.setId }}
              className="w-fit text-sm font-semibold text-amber-700 hover:underline dark:text-amber-300"
            >
              {item.setName}
            </Link>
          </div>
          <dl className="grid grid-cols-[auto_minmax(0,1fr)] gap-x-4 gap-y-1 text-sm">
            {facts.map(([label, value]) => (
              <div key={label} className="contents">
                <dt className="text-zinc-600 dark:text-zinc-400">{label}</dt>
                <dd className="break-words font-medium">{value}</dd>
              </div>
            ))}
          </dl>
          <div className="flex flex-wrap items-center gap-3">
            <PriceTag price={price} className="text-2xl font-bold" />
            <Button onClick={() => setAdding(true)}>{m.catalog_add_button()}</Button>
            <QuickCopyButtons itemId={item.id} name={item.name} />
          </div>
        </div>
      </div>

      <div className="grid gap-6 lg:grid-cols-2">
        <Prices item={item} price={price} />
        <Variants item={item} variant={variant} onVariant={setVariant} grade={grade} onGrade={setGrade} />
      </div>
      <PriceHistorySection item={item} scale={scale} />
      <OwnCopies item={item} onAdd={() => setAdding(true)} />
      {item.sealedProducts.length ? (
        <section aria-labelledby="item-sealed">
          <h2 id="item-sealed" className="mb-3 text-lg font-semibold">
            {m.catalog_item_sealed({ set: item.setName })}
          </h2>
          <ul className={GRID}>
            {item.sealedProducts.slice(0, SEALED_PRODUCTS_SHOWN).map((p) => (
              <ItemTile key={p.id} item={p} />
            ))}
          </ul>
        </section>
      ) : null}
      {adding ? <AddCopyDialog item={item} onClose={() => setAdding(false)} /> : null}
      {zoomed ? (
        <Modal
          open
          title={item.name}
          description={`${item.setName}${item.number ? ` #${item.number}` : ""}`}
          onClose={unzoom}
        >
          <div className="mx-auto flex w-full max-w-xs flex-col gap-4">
            <CardPicture item={item} size="large" />
            <Button variant="secondary" onClick={unzoom}>
              {m.toast_close()}
            </Button>
          </div>
        </Modal>
      ) : null}
    </article>
  );
}

/** The chosen printing's price in the user's currency and the two markets' own prices it comes from. */
function Prices({ item, price }: { item: ItemDetail; price: ItemDetail["price"] }) {
  const { currency, rates } = useMoney();
  const shown = itemPrice(price, currency, rates);
  const rows: Array<[string, string]> = [];
  if (price?.usd != null) rows.push([m.catalog_price_tcgplayer(), formatMoney(price.usd, "USD")]);
  if (price?.cardmarket?.eur != null)
    rows.push([m.catalog_price_cardmarket(), formatMoney(price.cardmarket.eur, "EUR")]);
  return (
    <Card className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">{m.catalog_prices()}</h2>
      {shown ? (
        <>
          <p className="text-sm">
            {m.catalog_price_yours({ currency: shown.currency })}{" "}
            <strong className="tabular-nums">
              {shown.estimate ? "≈ " : ""}
              {formatMoney(shown.amount, shown.currency)}
            </strong>
            {shown.currency !== currency ? (
              <span className="block text-xs text-zinc-600 dark:text-zinc-400">
                {m.catalog_price_no_rate({ currency })}
              </span>
            ) : null}
          </p>
          <table className="w-full text-sm">
            <tbody>
              {rows.map(([label, value]) => (
                <tr key={label} className="border-t border-zinc-200 dark:border-zinc-800">
                  <th scope="row" className="py-1.5 text-left font-normal text-zinc-600 dark:text-zinc-400">
                    {label}
                  </th>
                  <td className="py-1.5 text-right tabular-nums">{value}</td>
                </tr>
              ))}
            </tbody>
          </table>
          <p className="text-xs text-zinc-600 dark:text-zinc-400">
            {item.variants.length > 1 ? m.catalog_price_printing() : m.catalog_price_source()}
          </p>
        </>
      ) : (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.catalog_price_none()}</p>
      )}
    </Card>
  );
}

const gradeName = (grade: GradeChoice) => (grade === "raw" ? m.catalog_grade_raw() : grade.replace(":", " "));

/** The item's printings with their prices; choosing one (and a grade) prices the page by it. */
function Variants({
  item,
  variant,
  onVariant,
  grade,
  onGrade,
}: {
  item: ItemDetail;
  variant: string | null;
  onVariant: (v: string) => void;
  grade: GradeChoice;
  onGrade: (g: GradeChoice) => void;
}) {
  const { currency, rates } = useMoney();
  const priceOf = (v: string) => {
    const usd = item.variantPrices?.find((p) => p.variant === v)?.usd ?? null;
    return usd === null ? null : usdValue(usd, currency, rates);
  };
  return (
    <Card className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">{m.catalog_variants()}</h2>
      {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this wrapping row cannot take */}
      <div role="group" aria-label={m.catalog_variants()} className="flex flex-wrap gap-2">
        {item.variants.map((v) => {
          const amount = priceOf(v);
          return (
            <button
              key={v}
              type="button"
              aria-pressed={v === variant}
              onClick={() => onVariant(v)}
              className={`rounded-full border px-3 py-1 text-left text-sm ${v === variant ? "border-amber-500 bg-amber-50 font-semibold dark:bg-amber-950" : "border-zinc-300 hover:bg-zinc-100 dark:border-zinc-700 dark:hover:bg-zinc-800"}`}
            >
              {variantName(v)}
              {amount ? <span className="ml-2 tabular-nums text-zinc-600 dark:text-zinc-400">{amount}</span> : null}
            </button>
          );
        })}
      </div>
      {item.kind === "card" ? (
        <LabeledSelect
          id="item-grade"
          label={m.catalog_grade_label()}
          value={grade}
          onChange={(g) => onGrade(g as GradeChoice)}
          className="max-w-xs"
        >
          {GRADE_CHOICES.map((g) => (
            <option key={g} value={g}>
              {gradeName(g)}
            </option>
          ))}
        </LabeledSelect>
      ) : null}
    </Card>
  );
}

const RANGE_NAMES: Record<PriceHistoryRange, () => string> = {
  "30d": () => m.catalog_range_30d(),
  "90d": () => m.catalog_range_90d(),
  "1y": () => m.catalog_range_1y(),
  all: () => m.catalog_range_all(),
};
/** An item page shows a few of the set's sealed products, not the whole range. */
const SEALED_PRODUCTS_SHOWN = 5;

const W = 640;
const H = 200;

/** The item's price history, scaled to the printing and grade the page is priced by. */
function PriceHistorySection({ item, scale }: { item: ItemDetail; scale: number }) {
  const [range, setRange] = useState<PriceHistoryRange>("90d");
  const history = useQuery(priceHistoryQueryOptions(item.id, range));
  const { currency, rates } = useMoney();
  const locale = getLocale();
  const points = history.data?.points.map((p) => ({
    ...p,
    usd: p.usd === null ? null : p.usd * scale,
    eur: p.eur === null ? null : p.eur * scale,
  }));
  const chart = points ? chartGeometry(points, currency, rates, W, H) : null;
  const money = (n: number) => formatMoney(n, chart?.currency ?? "USD");
  const first = chart?.points[0];
  const last = chart?.points[chart.points.length - 1];
  return (
    <section aria-labelledby="item-history" className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <h2 id="item-history" className="text-lg font-semibold">
          {m.catalog_history()}
        </h2>
        <Segmented
          label={m.catalog_history_range()}
          options={PRICE_HISTORY_RANGES}
          value={range}
          onChange={setRange}
          name={(r) => RANGE_NAMES[r]()}
        />
      </div>
      <Card>
        {history.isPending ? (
          <Loading />
        ) : history.isError ? (
          <RetryError text={m.catalog_history_error()} onRetry={history.refetch} busy={history.isFetching} />
        ) : !chart || !first || !last ? (
          <p className="py-8 text-center text-sm text-zinc-600 dark:text-zinc-400">{m.catalog_history_none()}</p>
        ) : (
          <figure className="flex flex-col gap-2">
            <svg
              viewBox={`0 0 ${W} ${H}`}
              role="img"
              aria-label={m.catalog_history_summary({
                from: formatDay(first.date, locale) ?? first.date,
                to: formatDay(last.date, locale) ?? last.date,
                first: money(first.amount),
                last: money(last.amount),
                min: money(chart.min),
                max: money(chart.max),
              })}
              className="h-48 w-full text-amber-600 dark:text-amber-400"
              preserveAspectRatio="none"
            >
              <line
                x1="0"
                x2={W}
                y1={H - 1}
                y2={H - 1}
                className="stroke-zinc-300 dark:stroke-zinc-700"
                strokeWidth="1"
              />
              <path
                d={chart.path}
                fill="none"
                stroke="currentColor"
                strokeWidth="2.5"
                strokeLinejoin="round"
                strokeLinecap="round"
                vectorEffect="non-scaling-stroke"
              />
              {chart.points.length <= 60
                ? chart.points.map((p) => <circle key={p.date} cx={p.x} cy={p.y} r="3" fill="currentColor" />)
                : null}
            </svg>
            <figcaption className="flex flex-wrap justify-between gap-2 text-xs text-zinc-600 dark:text-zinc-400">
              <span>{formatDay(first.date, locale)}</span>
              <span className="tabular-nums">
                {m.catalog_history_range_text({ min: money(chart.min), max: money(chart.max) })}
              </span>
              <span>{formatDay(last.date, locale)}</span>
            </figcaption>
            <details className="text-sm">
              <summary className="cursor-pointer font-medium">{m.catalog_history_table()}</summary>
              <table className="mt-2 w-full">
                <thead>
                  <tr>
                    <th className="text-left font-medium">{m.catalog_history_date()}</th>
                    <th className="text-right font-medium">{m.catalog_prices()}</th>
                  </tr>
                </thead>
                <tbody>
                  {chart.points.map((p) => (
                    <tr key={p.date} className="border-t border-zinc-200 dark:border-zinc-800">
                      <td className="py-1">{formatDay(p.date, locale)}</td>
                      <td className="py-1 text-right tabular-nums">{money(p.amount)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </details>
          </figure>
        )}
      </Card>
    </section>
  );
}

function OwnCopies({ item, onAdd }: { item: ItemDetail; onAdd: () => void }) {
  const lots = useQuery(lotsQueryOptions(item.id));
  return (
    <section aria-labelledby="item-lots" className="flex flex-col gap-3">
      <h2 id="item-lots" className="text-lg font-semibold">
        {m.catalog_your_copies()}
        {lots.data?.quantity ? (
          <span className="ml-2 text-sm font-normal text-zinc-600 dark:text-zinc-400">
            {m.catalog_copies_count({ count: String(lots.data.quantity) })}
          </span>
        ) : null}
      </h2>
      {lots.isPending ? (
        <Loading />
      ) : lots.isError ? (
        <RetryError text={m.catalog_lots_error()} onRetry={lots.refetch} busy={lots.isFetching} />
      ) : !lots.data.items.length ? (
        <div className="flex flex-wrap items-center gap-3 rounded-2xl border border-dashed border-zinc-300 px-4 py-4 text-sm dark:border-zinc-700">
          <span className="text-zinc-600 dark:text-zinc-400">{m.catalog_no_copies()}</span>
          <Button variant="secondary" onClick={onAdd}>
            {m.catalog_add_button()}
          </Button>
        </div>
      ) : (
        <ul className="divide-y divide-zinc-200 rounded-2xl border border-zinc-200 bg-white dark:divide-zinc-800 dark:border-zinc-800 dark:bg-zinc-900">
          {lots.data.items.map((lot) => (
            <LotRow key={lot.id} lot={lot} />
          ))}
        </ul>
      )}
      {lots.data?.items.length ? (
        <Link to="/my-cards" search={{ q: item.name }} className="w-fit text-sm font-semibold hover:underline">
          {m.catalog_open_my_cards()}
        </Link>
      ) : null}
    </section>
  );
}

function LotRow({ lot }: { lot: Lot & { valueUsd?: number | null } }) {
  const { currency, rates } = useMoney();
  const value = lot.valueUsd != null ? usdValue(lot.valueUsd, currency, rates) : null;
  const condition = lot.sealedCondition ? sealedConditionName(lot.sealedCondition) : lot.condition;
  const details = [
    variantName(lot.variant),
    condition,
    languageName(lot.language),
    lot.grader ? `${lot.grader} ${lot.grade ?? ""}`.trim() : null,
  ]
    .filter(Boolean)
    .join(" · ");
  return (
    <li className="flex flex-wrap items-center justify-between gap-2 px-4 py-3 text-sm">
      <span className="min-w-0">
        <span className="font-semibold tabular-nums">×{lot.quantity}</span> <span>{details}</span>
      </span>
      <span className="flex flex-wrap gap-x-3 text-zinc-600 dark:text-zinc-400">
        {lot.purchasePrice != null && lot.purchaseCurrency ? (
          <span>{m.catalog_paid({ price: formatMoney(lot.purchasePrice, lot.purchaseCurrency) })}</span>
        ) : null}
        {value ? (
          <span className="font-semibold text-zinc-900 dark:text-zinc-100">
            {m.catalog_lot_worth({ amount: value })}
          </span>
        ) : null}
      </span>
    </li>
  );
}
