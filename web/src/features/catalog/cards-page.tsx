// "Cards & products": search the catalogue as collectors write it (names, numbers, sets) and
// narrow by set, rarity, type, language and kind in a chosen order; a second tab lists the sets. The filters live in the address so
// a list can be linked to and the loader fills the cache before the screen renders.
import { useEffect, useMemo, useRef, useState } from "react";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { Button, EmptyState, Field, PageTitle, RetryError } from "@/components/ui";
import { CATALOG_SORTS } from "@quorvel/domain";
import { getLocale } from "@/paraglide/runtime.js";
import { LabeledSelect } from "@/components/ui/select-field";
import { cardTypeName, rarityName } from "@/lib/catalogue-names";
import { m } from "@/paraglide/messages.js";
import {
  cardsQueryOptions,
  cardsSearch,
  DEFAULT_CARD_LANGUAGE,
  defaultSort,
  facetsQueryOptions,
  setsQueryOptions,
  type CardsSearch,
} from "./api";
import { formatDay, ItemGrid, languageName, Loading, SetPicture } from "./components";
import { groupSets } from "./model";
import { sessionQueryOptions } from "@/features/session";
import { metaQueryOptions } from "@/lib/meta";
import { SEARCH_DELAY_MS, SEARCH_TEXT_MAX_LENGTH } from "@/lib/limits";

const SORT_NAMES: Record<(typeof CATALOG_SORTS)[number], () => string> = {
  relevance: () => m.catalog_sort_relevance(),
  release_desc: () => m.catalog_sort_release_desc(),
  release_asc: () => m.catalog_sort_release_asc(),
  name: () => m.catalog_sort_name(),
  number: () => m.catalog_sort_number(),
  price_desc: () => m.catalog_sort_price_desc(),
  price_asc: () => m.catalog_sort_price_asc(),
};

const route = getRouteApi("/_authed/cards");

export function CardsPage() {
  const search = route.useSearch();
  const tabs = [
    { sets: false, label: m.catalog_tab_items() },
    { sets: true, label: m.catalog_tab_sets() },
  ];
  return (
    <div>
      <PageTitle>{m.title_cards()}</PageTitle>
      <nav
        aria-label={m.catalog_tabs_label()}
        className="mb-6 flex gap-1 border-b border-zinc-200 dark:border-zinc-800"
      >
        {tabs.map((t) => {
          const current = t.sets === (search.tab === "sets");
          return (
            <Link
              key={String(t.sets)}
              to="/cards"
              search={t.sets ? { tab: "sets" } : {}}
              aria-current={current ? "page" : undefined}
              className={`-mb-px border-b-2 px-4 py-2 text-sm font-semibold ${current ? "border-amber-500 text-zinc-950 dark:text-white" : "border-transparent text-zinc-600 hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-white"}`}
            >
              {t.label}
            </Link>
          );
        })}
      </nav>
      {search.tab === "sets" ? <SetsList /> : <Browser search={search} />}
    </div>
  );
}

function Browser({ search }: { search: CardsSearch }) {
  const query = useInfiniteQuery(cardsQueryOptions(search));
  const filtered = Object.entries(search).some(([k, v]) => k !== "sort" && v !== undefined);
  const navigate = useNavigate();
  const clear = (
    <Button variant="secondary" onClick={() => void navigate({ to: "/cards", search: {} })}>
      {m.catalog_clear_filters()}
    </Button>
  );
  const total = query.data?.pages[0]?.total;
  return (
    <>
      <Filters search={search} />
      {total !== undefined && total > 0 ? (
        <p role="status" className="mb-3 text-sm text-zinc-600 dark:text-zinc-400">
          {m.catalog_results_count({ count: new Intl.NumberFormat(getLocale()).format(total) })}
        </p>
      ) : null}
      <ItemGrid
        query={query}
        empty={
          filtered
            ? { title: m.catalog_no_match_title(), text: m.catalog_no_match_text(), action: clear }
            : { title: m.catalog_empty_title(), text: m.catalog_empty_text() }
        }
      />
    </>
  );
}

function Filters({ search }: { search: CardsSearch }) {
  const navigate = useNavigate();
  const facets = useQuery(facetsQueryOptions);
  const [text, setText] = useState(search.q ?? "");
  const sent = useRef(search.q ?? "");
  // Built on the address as it is when the change is made, not as this render saw it: two
  // quick changes in a row must both stay.
  const go = (next: Partial<CardsSearch>) =>
    void navigate({
      to: "/cards",
      search: (prev: Record<string, unknown>) => cardsSearch.parse({ ...prev, ...next }),
      replace: true,
    });

  // Typing searches once the user pauses; each keystroke would otherwise be a request.
  // biome-ignore lint/correctness/useExhaustiveDependencies: the search is sent when the typed text changes; `go` is rebuilt every render and reads the address when it runs
  useEffect(() => {
    const wanted = text.trim();
    if (wanted === sent.current) return;
    const timer = setTimeout(() => {
      sent.current = wanted;
      go({ q: wanted || undefined });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [text]);
  // Going back or following a link changes the address under the box; the box follows it.
  useEffect(() => {
    if ((search.q ?? "") !== sent.current) {
      sent.current = search.q ?? "";
      setText(search.q ?? "");
    }
  }, [search.q]);

  const searching = !!search.q;
  const sortShown = search.sort ?? defaultSort(search);
  const f = facets.data;
  return (
    // biome-ignore lint/a11y/useSemanticElements: a form with the search role is the same landmark, and the search element is newer than the WebKitGTK the program runs on
    <form
      role="search"
      onSubmit={(e) => {
        e.preventDefault();
        sent.current = text.trim();
        go({ q: text.trim() || undefined });
      }}
      className="mb-6 flex flex-col gap-3"
    >
      <Field
        id="catalog-q"
        label={m.catalog_search_label()}
        type="search"
        value={text}
        maxLength={SEARCH_TEXT_MAX_LENGTH}
        autoComplete="off"
        onChange={(e) => setText(e.target.value)}
        placeholder={m.catalog_search_placeholder()}
        hint={m.catalog_search_examples()}
      />
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-3 lg:grid-cols-6">
        <LabeledSelect
          id="catalog-kind"
          label={m.catalog_filter_kind()}
          value={search.kind ?? ""}
          onChange={(v) => go({ kind: (v || undefined) as CardsSearch["kind"] })}
        >
          <option value="">{m.catalog_kind_all()}</option>
          <option value="card">{m.catalog_kind_cards()}</option>
          <option value="sealed">{m.catalog_kind_sealed()}</option>
        </LabeledSelect>
        <LabeledSelect
          id="catalog-lang"
          label={m.catalog_filter_language()}
          value={search.lang ?? DEFAULT_CARD_LANGUAGE}
          onChange={(v) => go({ lang: (v === DEFAULT_CARD_LANGUAGE ? undefined : v) as CardsSearch["lang"] })}
        >
          <option value="all">{m.catalog_language_all()}</option>
          {(f?.languages ?? []).map((l) => (
            <option key={l.value} value={l.value}>
              {languageName(l.value)}
            </option>
          ))}
        </LabeledSelect>
        <LabeledSelect
          id="catalog-set"
          label={m.catalog_filter_set()}
          value={search.set ?? ""}
          onChange={(v) => go({ set: v || undefined })}
        >
          <option value="">{m.catalog_set_all()}</option>
          {(f?.sets ?? []).map((s) => (
            <option key={s.id} value={s.id}>
              {s.name}
            </option>
          ))}
        </LabeledSelect>
        <LabeledSelect
          id="catalog-rarity"
          label={m.catalog_filter_rarity()}
          value={search.rarity ?? ""}
          onChange={(v) => go({ rarity: v || undefined })}
        >
          <option value="">{m.catalog_rarity_all()}</option>
          {(f?.rarities ?? []).map((r) => (
            <option key={r.value} value={r.value}>
              {rarityName(r.value) ?? r.value}
            </option>
          ))}
        </LabeledSelect>
        <LabeledSelect
          id="catalog-type"
          label={m.catalog_filter_type()}
          value={search.type ?? ""}
          onChange={(v) => go({ type: v || undefined })}
        >
          <option value="">{m.catalog_type_all()}</option>
          {(f?.types ?? []).map((t) => (
            <option key={t.value} value={t.value}>
              {cardTypeName(t.value)}
            </option>
          ))}
        </LabeledSelect>
        <LabeledSelect
          id="catalog-sort"
          label={m.catalog_sort_label()}
          value={sortShown}
          onChange={(v) => go({ sort: v === defaultSort(search) ? undefined : (v as CardsSearch["sort"]) })}
        >
          {/* Best match means something only for a search. */}
          {CATALOG_SORTS.filter((s) => searching || s !== "relevance").map((s) => (
            <option key={s} value={s}>
              {SORT_NAMES[s]()}
            </option>
          ))}
        </LabeledSelect>
      </div>
      {/* The list follows every change at once; the button is there for keyboards that submit. */}
      <button type="submit" className="sr-only">
        {m.catalog_search_button()}
      </button>
    </form>
  );
}

/** The user's catalogue languages, from their settings or else the server's defaults. */
function useCatalogLanguages(): string[] {
  const { data: session } = useQuery(sessionQueryOptions);
  const { data: meta } = useQuery(metaQueryOptions);
  const chosen = (session?.me?.settings as { catalogLangs?: unknown } | undefined)?.catalogLangs;
  return Array.isArray(chosen) && chosen.length ? (chosen as string[]) : (meta?.catalogLangs ?? ["en"]);
}

function SetsList() {
  const sets = useQuery(setsQueryOptions);
  const facets = useQuery(facetsQueryOptions);
  const languages = useCatalogLanguages();
  const [filter, setFilter] = useState("");
  const locale = getLocale();
  const groups = useMemo(
    () => groupSets(sets.data ?? [], facets.data?.series ?? [], languages, filter),
    [sets.data, facets.data, languages, filter],
  );

  if (sets.isPending) return <Loading />;
  if (sets.isError) return <RetryError text={m.catalog_sets_error()} onRetry={sets.refetch} busy={sets.isFetching} />;
  return (
    <div className="flex flex-col gap-6">
      <Field
        id="sets-filter"
        label={m.catalog_sets_filter()}
        className="max-w-md"
        type="search"
        value={filter}
        maxLength={SEARCH_TEXT_MAX_LENGTH}
        onChange={(e) => setFilter(e.target.value)}
      />
      {!groups.length ? <EmptyState title={m.catalog_no_match_title()} text={m.catalog_sets_none()} /> : null}
      {groups.map((language) => (
        <section key={language.code} aria-labelledby={`sets-lang-${language.code}`} className="flex flex-col gap-4">
          <h2
            id={`sets-lang-${language.code}`}
            className="border-b border-zinc-200 pb-1 text-xl font-bold dark:border-zinc-800"
          >
            {language.code ? languageName(language.code) : m.catalog_series_other()}
          </h2>
          {language.series.map((group) => (
            <section key={group.id} aria-labelledby={`series-${language.code}-${group.id}`}>
              <h3 id={`series-${language.code}-${group.id}`} className="mb-2 text-lg font-semibold">
                {group.name || m.catalog_series_other()}
              </h3>
              <ul className="grid gap-2 sm:grid-cols-2 xl:grid-cols-3">
                {group.sets.map((set) => (
                  <li key={set.id}>
                    <Link
                      to="/sets/$setId"
                      params={{ setId: set.id }}
                      className="flex items-center justify-between gap-3 rounded-xl border border-zinc-200 bg-white px-4 py-3 hover:border-amber-400 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 dark:border-zinc-800 dark:bg-zinc-900"
                    >
                      <SetPicture set={set} kind="symbol" className="h-7 w-7" />
                      <span className="min-w-0 flex-1">
                        <span className="block truncate font-semibold">{set.name}</span>
                        <span className="block text-xs text-zinc-600 dark:text-zinc-400">
                          {[formatDay(set.releaseDate, locale), set.abbreviation].filter(Boolean).join(" · ")}
                        </span>
                      </span>
                      <span className="shrink-0 text-sm tabular-nums text-zinc-600 dark:text-zinc-400">
                        {m.catalog_set_cards({ count: String(set.cardCount) })}
                      </span>
                    </Link>
                  </li>
                ))}
              </ul>
            </section>
          ))}
        </section>
      ))}
    </div>
  );
}
