// The board: everyone's active offers, newest first, narrowed by the filters in the address.
import { useState } from "react";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { Button, ErrorText, Field, PageTitle, Spinner } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";
import {
  BOARD_SEARCH_MAX_LENGTH,
  boardQueryOptions,
  boardSearch,
  myOffersQueryOptions,
  myOffersTab,
  myProposalsQueryOptions,
  type ProposalBox,
  type BoardSearch,
  type MyOffersTab,
} from "./api";
import { OfferGrid } from "./components";
import { ProposalList } from "./requests";
import { BasketList } from "./baskets";

const selectClass =
  "rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900";

const boardRoute = getRouteApi("/_authed/board");
const myOffersRoute = getRouteApi("/_authed/board/mine");

export function BoardPage() {
  const search = boardRoute.useSearch();
  const query = useInfiniteQuery(boardQueryOptions(search));
  const filtered = !!(search.q || search.kind);
  return (
    <div>
      <PageTitle
        actions={
          <Link to="/board/mine" search={{ tab: "active" }} className="text-sm font-semibold hover:underline">
            {m.nav_my_offers()}
          </Link>
        }
      >
        {m.nav_board()}
      </PageTitle>
      <BoardFilters key={`${search.q ?? ""}|${search.kind ?? ""}`} search={search} />
      <OfferGrid
        query={query}
        empty={
          filtered
            ? { title: m.board_no_match_title(), text: m.board_no_match_text() }
            : { title: m.board_empty_title(), text: m.board_empty_text() }
        }
      />
    </div>
  );
}

function BoardFilters({ search }: { search: BoardSearch }) {
  const navigate = useNavigate();
  const [q, setQ] = useState(search.q ?? "");
  const [kind, setKind] = useState(search.kind ?? "");
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    const next = boardSearch.parse({ q: q.trim() || undefined, kind: kind || undefined });
    void navigate({ to: "/board", search: next });
  };
  return (
    // biome-ignore lint/a11y/useSemanticElements: a form with the search role is the same landmark, and the search element is newer than the WebKitGTK the program runs on
    <form role="search" onSubmit={submit} className="mb-6 flex flex-wrap items-end gap-3">
      <Field
        id="board-q"
        label={m.board_search_label()}
        className="flex-1 basis-56"
        type="search"
        value={q}
        maxLength={BOARD_SEARCH_MAX_LENGTH}
        onChange={(e) => setQ(e.target.value)}
        placeholder={m.board_search_placeholder()}
      />
      <LabeledSelect
        id="board-kind"
        label={m.board_kind_label()}
        value={kind}
        onChange={setKind}
        className="flex flex-col gap-1"
        selectClassName={selectClass}
      >
        <option value="">{m.board_kind_all()}</option>
        <option value="single">{m.board_kind_single()}</option>
        <option value="bundle">{m.board_kind_bundle()}</option>
      </LabeledSelect>
      <Button type="submit">{m.board_search_button()}</Button>
    </form>
  );
}

const TABS: Array<{ tab: MyOffersTab; label: () => string }> = [
  { tab: "active", label: () => m.board_tab_active() },
  { tab: "closed", label: () => m.board_tab_closed() },
  { tab: "requests", label: () => m.board_tab_requests() },
];

export function MyOffersPage() {
  const tab = myOffersTab(myOffersRoute.useSearch().tab);
  const newBundle = (
    <Link
      to="/board/bundles/new"
      className="inline-flex items-center rounded-lg bg-brand px-4 py-2 text-sm font-semibold text-zinc-950 hover:bg-amber-400"
    >
      {m.title_new_bundle()}
    </Link>
  );
  return (
    <div>
      <PageTitle actions={newBundle}>{m.nav_my_offers()}</PageTitle>
      <nav aria-label={m.board_tabs_label()} className="mb-6 flex gap-1 border-b border-zinc-200 dark:border-zinc-800">
        {TABS.map((t) => (
          <Link
            key={t.tab}
            to="/board/mine"
            search={{ tab: t.tab }}
            aria-current={t.tab === tab ? "page" : undefined}
            className={`-mb-px border-b-2 px-4 py-2 text-sm font-semibold ${t.tab === tab ? "border-amber-500 text-zinc-950 dark:text-white" : "border-transparent text-zinc-600 hover:text-zinc-950 dark:text-zinc-400 dark:hover:text-white"}`}
          >
            {t.label()}
          </Link>
        ))}
      </nav>
      {tab === "requests" ? <MyRequests /> : <MyOfferGrid key={tab} tab={tab} newBundle={newBundle} />}
    </div>
  );
}

function MyOfferGrid({ tab, newBundle }: { tab: "active" | "closed"; newBundle: React.ReactNode }) {
  const query = useInfiniteQuery(myOffersQueryOptions(tab));
  return (
    <OfferGrid
      query={query}
      showStatus={tab === "closed"}
      empty={
        tab === "active"
          ? { title: m.board_mine_empty_title(), text: m.board_mine_empty_text(), action: newBundle }
          : { title: m.board_closed_empty_title(), text: m.board_closed_empty_text() }
      }
    />
  );
}

/** Requests waiting for the user's answer, and the user's own still open. */
function MyRequests() {
  return (
    <div className="grid gap-8 lg:grid-cols-2">
      <RequestBox box="incoming" title={m.board_requests_incoming()} empty={m.board_requests_none_in()} />
      <RequestBox box="outgoing" title={m.board_requests_outgoing()} empty={m.board_requests_none_out()} />
      <section aria-labelledby="my-baskets" className="flex flex-col gap-3 lg:col-span-2">
        <h2 id="my-baskets" className="text-lg font-semibold">
          {m.board_basket_heading()}
        </h2>
        <BasketList />
      </section>
    </div>
  );
}

function RequestBox({ box, title, empty }: { box: ProposalBox; title: string; empty: string }) {
  const query = useQuery(myProposalsQueryOptions(box));
  return (
    <section aria-labelledby={`requests-${box}`} className="flex flex-col gap-3">
      <h2 id={`requests-${box}`} className="text-lg font-semibold">
        {title}
      </h2>
      {query.isPending ? (
        <Spinner label={m.loading()} />
      ) : query.isError ? (
        <ErrorText>{m.board_requests_error()}</ErrorText>
      ) : (
        <ProposalList proposals={query.data} empty={empty} />
      )}
    </section>
  );
}
