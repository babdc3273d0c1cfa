// One set: its facts, its cards or sealed products, and the cards the user is still missing.
// How the cards are shown (one tile per card or per printing), their order, a printing stamp
// and what counts as owned all live in the address.
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, EmptyState, PageTitle, RetryError } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { PRINTING_STAMPS } from "@quorvel/domain";
import { getLocale } from "@/paraglide/runtime.js";
import { LabeledSelect } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";
import type { searchRules } from "@/routes/search";
import { facetsQueryOptions, ownedInSetQueryOptions, setQueryOptions, type SetDetail, useWishlistMissing } from "./api";
import { formatDay, GRID, isNotFound, ItemTile, languageName, Loading, SetPicture } from "./components";
import { QuickAdd } from "./quick-add";
import { collectMode, isPrintingStamp, setProgress, setSort, setTiles, type SetTab } from "./model";

type SetSearch = ReturnType<typeof searchRules.set.parse>;

const route = getRouteApi("/_authed/sets/$setId");

export function SetRoutePage() {
  const { setId } = route.useParams();
  const search = route.useSearch();
  const set = useQuery(setQueryOptions(setId));
  if (set.isPending) return <Loading />;
  if (set.isError) {
    return (
      <div className="flex max-w-xl flex-col gap-3">
        <BackLink />
        <h1 className="text-2xl font-bold tracking-tight">{m.title_set()}</h1>
        {isNotFound(set.error) ? (
          <EmptyState title={m.catalog_set_unknown_title()} text={m.catalog_set_unknown_text()} />
        ) : (
          <RetryError text={m.catalog_set_error()} onRetry={set.refetch} busy={set.isFetching} />
        )}
      </div>
    );
  }
  return <SetView set={set.data} search={search} />;
}

function BackLink() {
  return (
    <Link
      to="/cards"
      search={{ tab: "sets" }}
      className="text-sm font-medium text-zinc-600 hover:underline dark:text-zinc-400"
    >
      ← {m.catalog_back_to_sets()}
    </Link>
  );
}

const STAMP_NAMES: Record<(typeof PRINTING_STAMPS)[number], () => string> = {
  "first-edition": () => m.catalog_stamp_first_edition(),
  shadowless: () => m.catalog_stamp_shadowless(),
  unlimited: () => m.catalog_stamp_unlimited(),
};

function SetView({ set, search }: { set: SetDetail; search: SetSearch }) {
  const navigate = useNavigate();
  const facets = useQuery(facetsQueryOptions);
  const owned = useQuery(ownedInSetQueryOptions(set.id));
  const locale = getLocale();
  const tab: SetTab = search.tab ?? "cards";
  const view = search.view ?? "stacked";
  const sort = setSort(search.sort);
  const collect = collectMode(search.collect);
  const edition = isPrintingStamp(search.edition) ? search.edition : undefined;
  const go = (next: Partial<SetSearch>) =>
    void navigate({
      to: "/sets/$setId",
      params: { setId: set.id },
      search: (prev: Record<string, unknown>) => ({ ...prev, ...next }),
      replace: true,
    });

  const series = facets.data?.series.find((s) => s.id === set.seriesId)?.name;
  const released = formatDay(set.releaseDate, locale);
  const stampsHere = PRINTING_STAMPS.filter((s) =>
    set.cards.some((c) => c.variants.some((v) => v.split(":").includes(s))),
  );
  const tiles = setTiles(set, owned.data ?? null, { tab, view, sort, edition, collect });
  const progress = owned.data ? setProgress(set, owned.data, collect, edition) : null;

  const tabs: Array<{ tab: SetTab; label: string }> = [
    { tab: "cards", label: m.catalog_set_tab_cards({ count: String(set.cards.length) }) },
    { tab: "sealed", label: m.catalog_set_tab_sealed({ count: String(set.sealed.length) }) },
    { tab: "missing", label: m.catalog_set_tab_missing() },
  ];

  return (
    <div className="flex flex-col gap-6">
      <div className="flex flex-col gap-2">
        <BackLink />
        <PageTitle actions={<SetPicture set={set} kind="logo" className="h-12 max-w-40" />}>{set.name}</PageTitle>
        <dl className="-mt-4 flex flex-wrap gap-x-6 gap-y-1 text-sm text-zinc-600 dark:text-zinc-400">
          {series ? <Fact label={m.catalog_set_series()}>{series}</Fact> : null}
          {released ? <Fact label={m.catalog_set_released()}>{released}</Fact> : null}
          <Fact label={m.catalog_set_count()}>
            {set.officialCount && set.officialCount !== set.cardCount
              ? m.catalog_set_count_secret({ count: String(set.cardCount), official: String(set.officialCount) })
              : String(set.cardCount)}
          </Fact>
          {set.languages.length ? (
            <Fact label={m.catalog_filter_language()}>{set.languages.map(languageName).join(", ")}</Fact>
          ) : null}
        </dl>
        {progress?.total ? (
          <div className="mt-2 flex max-w-md flex-col gap-1">
            <div className="flex justify-between text-sm">
              <span>{m.catalog_set_progress()}</span>
              <span className="tabular-nums">
                {progress.owned} / {progress.total}
              </span>
            </div>
            {/* Drawn with an SVG attribute rather than a style, which the page's policy keeps strict. */}
            <svg
              role="progressbar"
              aria-label={m.catalog_set_progress()}
              aria-valuemin={0}
              aria-valuemax={progress.total}
              aria-valuenow={progress.owned}
              className="h-2 w-full overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
            >
              <rect height="100%" width={`${(100 * progress.owned) / progress.total}%`} className="fill-amber-500" />
            </svg>
          </div>
        ) : null}
      </div>

      <nav
        aria-label={m.catalog_tabs_label()}
        className="flex gap-1 overflow-x-auto border-b border-zinc-200 dark:border-zinc-800"
      >
        {tabs.map((t) => (
          <Link
            key={t.tab}
            to="/sets/$setId"
            params={{ setId: set.id }}
            search={{ ...search, tab: t.tab === "cards" ? undefined : t.tab }}
            aria-current={t.tab === tab ? "page" : undefined}
            className={`-mb-px shrink-0 border-b-2 px-4 py-2 text-sm font-semibold ${t.tab === tab ? "border-amber-500 text-zinc-950 dark:text-white" : "border-transparent text-zinc-600 hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-white"}`}
          >
            {t.label}
          </Link>
        ))}
      </nav>

      {tab !== "sealed" ? (
        <div className="grid grid-cols-2 gap-3 sm:grid-cols-4">
          <LabeledSelect
            id="set-view"
            label={m.catalog_set_view()}
            value={view}
            onChange={(v) => go({ view: v === "stacked" ? undefined : (v as "variants") })}
          >
            <option value="stacked">{m.catalog_set_view_stacked()}</option>
            <option value="variants">{m.catalog_set_view_variants()}</option>
          </LabeledSelect>
          <LabeledSelect
            id="set-sort"
            label={m.catalog_sort_label()}
            value={sort}
            onChange={(v) => go({ sort: v === "number" ? undefined : v })}
          >
            <option value="number">{m.catalog_sort_card_number()}</option>
            <option value="name">{m.catalog_sort_name()}</option>
            <option value="price">{m.catalog_sort_price_desc()}</option>
            <option value="rarity">{m.catalog_sort_rarity()}</option>
          </LabeledSelect>
          {stampsHere.length ? (
            <LabeledSelect
              id="set-edition"
              label={m.catalog_set_edition()}
              value={edition ?? ""}
              onChange={(v) => go({ edition: v || undefined })}
            >
              <option value="">{m.catalog_set_edition_all()}</option>
              {stampsHere.map((s) => (
                <option key={s} value={s}>
                  {STAMP_NAMES[s]()}
                </option>
              ))}
            </LabeledSelect>
          ) : null}
          <LabeledSelect
            id="set-collect"
            label={m.catalog_set_collect()}
            value={collect}
            onChange={(v) => go({ collect: v === "cards" ? undefined : v })}
          >
            <option value="cards">{m.catalog_set_collect_cards()}</option>
            <option value="variants">{m.catalog_set_collect_variants()}</option>
          </LabeledSelect>
        </div>
      ) : null}

      {tab === "missing" && owned.data && tiles.length ? (
        <WishlistMissingButton setId={set.id} collect={collect} />
      ) : null}
      {tab === "missing" && owned.isPending ? <Loading /> : null}
      {tab === "missing" && owned.isError ? (
        <RetryError text={m.catalog_owned_error()} onRetry={owned.refetch} busy={owned.isFetching} />
      ) : null}
      {tab === "missing" && owned.data && !tiles.length ? (
        set.cards.length ? (
          <EmptyState title={m.catalog_missing_none_title()} text={m.catalog_missing_none_text()} />
        ) : (
          <EmptyState title={m.catalog_set_empty_title()} text={m.catalog_set_empty_text()} />
        )
      ) : null}
      {tab !== "missing" && !tiles.length ? (
        <EmptyState
          title={tab === "sealed" ? m.catalog_sealed_empty_title() : m.catalog_set_empty_title()}
          text={tab === "sealed" ? m.catalog_sealed_empty_text() : m.catalog_set_empty_text()}
        />
      ) : null}
      {tiles.length ? (
        <ul className={GRID}>
          {tiles.map((t) => (
            <ItemTile
              key={`${t.item.id}|${t.variant ?? ""}`}
              item={t.item}
              variant={t.variant}
              owned={owned.data && tab !== "missing" ? t.owned : undefined}
              action={<QuickAdd item={t.item} variant={t.variant} />}
            />
          ))}
        </ul>
      ) : null}
    </div>
  );
}

function Fact({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div className="flex gap-1.5">
      <dt>{label}:</dt>
      <dd className="font-medium text-zinc-900 dark:text-zinc-100">{children}</dd>
    </div>
  );
}

function WishlistMissingButton({ setId, collect }: { setId: string; collect: "cards" | "variants" }) {
  const navigate = useNavigate();
  const wish = useWishlistMissing(setId, {
    onSuccess: (r) => {
      toast(m.catalog_missing_wishlisted({ count: String(r.added) }));
      void navigate({ to: "/wishlists/$wishlistId", params: { wishlistId: r.wishlistId }, search: {} });
    },
    onError: () => toast(m.catalog_missing_wishlist_error(), "error"),
  });
  return (
    <Button variant="secondary" className="self-start" busy={wish.isPending} onClick={() => wish.mutate(collect)}>
      {m.catalog_missing_wishlist()}
    </Button>
  );
}
