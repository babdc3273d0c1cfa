// One binder, paged like the real thing: a spread (or a single page on narrow windows and
// when asked) with page turns by buttons, arrow keys and swipes, and the planning tools.
import { useQueries, useQuery, useQueryClient } from "@tanstack/react-query";
import { getRouteApi, Link, useNavigate } from "@tanstack/react-router";
import { useCallback, useEffect, useState, useSyncExternalStore } from "react";
import {
  DEFAULT_PLACEHOLDER_PREFS,
  perPage,
  shownPageCount,
  spreadOfPage,
  spreads,
  type Spread,
} from "@quorvel/domain";
import { Button, EmptyState, ErrorText, RetryError, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { ApiError } from "@/lib/api/client";
import {
  binderChunkQueryOptions,
  binders,
  type BinderPages,
  placeholderPrefsQueryOptions,
  type Slot,
  useBinderWrite,
  useMovePockets,
} from "./api";
import { BinderDialog } from "./binder-dialog";
import { chunkOf, chunksOf, mergeChunks } from "./model";
import { FillDialog, PreviewDialog } from "./plan-dialogs";
import { PlaceholderSettingsDialog } from "./placeholder-settings";
import { PocketDialog } from "./pocket-dialog";
import { RuleChangesNotice } from "./rule-review";
import { SpreadView } from "./spread-view";
import { binderErrorText } from "./texts";

const route = getRouteApi("/_authed/binders/$binderId");
const NARROW = "(max-width: 767px)";

function useNarrow(): boolean {
  return useSyncExternalStore(
    (notify) => {
      if (typeof matchMedia !== "function") return () => {};
      const query = matchMedia(NARROW);
      query.addEventListener("change", notify);
      return () => query.removeEventListener("change", notify);
    },
    () => typeof matchMedia === "function" && matchMedia(NARROW).matches,
    () => false,
  );
}

export function BinderPage() {
  const { binderId } = route.useParams();
  const search = route.useSearch();
  // The pages the binder opened at also carry its record and extent; they stay read.
  const [anchorChunk] = useState(() => chunkOf(Math.max(0, (search.page ?? 1) - 1)));
  const anchor = useQuery(binderChunkQueryOptions(binderId, anchorChunk));
  if (anchor.isPending) return <Spinner label={m.binders_loading()} />;
  if (anchor.isError) {
    if (anchor.error instanceof ApiError && anchor.error.status === 404)
      return <EmptyState title={m.binders_not_found_title()} text={m.binders_not_found_text()} />;
    return <RetryError text={m.binders_error_load()} onRetry={anchor.refetch} busy={anchor.isFetching} />;
  }
  return <BinderView anchor={anchor.data} />;
}

type Tool = "fill" | "replan" | "sort-in" | "edit" | "placeholders" | "delete" | null;

const firstPage = ([left, right]: Spread) => (left ?? right ?? 0) + 1;

/**
 * The pages of the spread on show, read by range; the spreads before and after it are read
 * ahead so that turning a page shows cards at once.
 */
function useShownPages(anchor: BinderPages, list: Spread[], current: number) {
  const queryClient = useQueryClient();
  const id = anchor.binder.id;
  const shown = chunksOf([list[current]]);
  const nearby = chunksOf([list[current - 1], list[current + 1]]).filter((c) => !shown.includes(c));
  const reads = useQueries({ queries: shown.map((chunk) => binderChunkQueryOptions(id, chunk)) });
  const nearbyKey = nearby.join(",");
  useEffect(() => {
    for (const chunk of nearbyKey ? nearbyKey.split(",").map(Number) : [])
      void queryClient.prefetchQuery(binderChunkQueryOptions(id, chunk));
  }, [queryClient, id, nearbyKey]);
  const merged = mergeChunks(reads.map((r) => r.data));
  const failed = reads.find((r) => r.isError);
  return {
    pages: { ...anchor, pages: merged?.pages ?? [] } satisfies BinderPages,
    loading: reads.some((r) => r.isPending),
    retry: failed ? () => void failed.refetch() : null,
  };
}

function BinderView({ anchor }: { anchor: BinderPages }) {
  const binder = anchor.binder;
  const search = route.useSearch();
  const navigate = useNavigate();
  const narrow = useNarrow();
  const prefs = useQuery(placeholderPrefsQueryOptions).data ?? DEFAULT_PLACEHOLDER_PREFS;
  const [tool, setTool] = useState<Tool>(null);
  const [pocket, setPocket] = useState<Slot | null>(null);
  const move = useMovePockets(binder.id, { onError: (e) => toast(binderErrorText(e), "error") });

  const onePage = narrow || search.view === "page" || !binder.sideBySide;
  const count = shownPageCount(anchor.usedPages, binder, onePage);
  const list = spreads(count, binder, onePage);
  const current = spreadOfPage(list, (search.page ?? 1) - 1);
  const spread = list[current] ?? [0, null];
  const shown = spread.filter((p): p is number => p !== null).map((p) => p + 1);
  const { pages, loading, retry } = useShownPages(anchor, list, current);

  const goTo = useCallback(
    (index: number) => {
      const target = list[Math.max(0, Math.min(list.length - 1, index))];
      if (!target) return;
      void navigate({
        to: "/binders/$binderId",
        params: { binderId: binder.id },
        search: (prev: Record<string, unknown>) => ({ ...prev, page: firstPage(target) }),
        replace: true,
      });
    },
    [list, navigate, binder.id],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const el = e.target as HTMLElement | null;
      if (e.defaultPrevented || tool || pocket) return;
      if (el?.closest("input, select, textarea, [role=dialog]")) return;
      // On a pocket the arrow keys carry it; the page keys still turn pages.
      if (el?.closest("[data-position]") && e.key.startsWith("Arrow")) return;
      if (e.key === "ArrowLeft" || e.key === "PageUp") goTo(current - 1);
      else if (e.key === "ArrowRight" || e.key === "PageDown") goTo(current + 1);
      else if (e.key === "Home") goTo(0);
      else if (e.key === "End") goTo(list.length - 1);
      else return;
      e.preventDefault();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [goTo, current, list.length, tool, pocket]);

  const name = binder.isBulk ? m.binders_bulk_name() : binder.isSlabs ? m.binders_slabs_name() : binder.name;
  const pocketCount = Math.max(count * perPage(binder), 1);
  const planned = anchor.planned;

  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="min-w-0">
          <Link to="/binders" className="text-sm font-medium text-zinc-600 hover:underline dark:text-zinc-400">
            ← {m.nav_binders()}
          </Link>
          <h1 className="truncate text-2xl font-bold tracking-tight">{name}</h1>
          <p className="text-sm text-zinc-600 dark:text-zinc-400">
            {m.binders_summary({ planned, pages: count, rows: binder.pageRows, cols: binder.pageCols })}
          </p>
        </div>
        <div className="flex flex-wrap gap-2">
          <Button variant="secondary" onClick={() => setTool("fill")}>
            {m.binders_fill()}
          </Button>
          <Button variant="secondary" onClick={() => setTool("replan")}>
            {m.binders_replan()}
          </Button>
          <Button variant="secondary" onClick={() => setTool("sort-in")}>
            {m.binders_sortin()}
          </Button>
          <Button variant="secondary" onClick={() => setTool("edit")}>
            {m.binders_edit()}
          </Button>
          <Button variant="secondary" onClick={() => setTool("placeholders")}>
            {m.binders_placeholders()}
          </Button>
          {binder.isBulk || binder.isSlabs ? null : (
            <Button variant="ghost" onClick={() => setTool("delete")}>
              {m.binders_delete()}
            </Button>
          )}
        </div>
      </div>

      {binder.lastSync && binder.lastSync.shifted > 0 ? (
        <p className="rounded-lg bg-amber-50 px-3 py-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
          {m.binders_sync_notice({ added: binder.lastSync.added, shifted: binder.lastSync.shifted })}
        </p>
      ) : null}

      <RuleChangesNotice binder={binder} />

      <nav aria-label={m.binders_paging()} className="flex items-center justify-between gap-2">
        <Button
          variant="secondary"
          disabled={current === 0}
          onClick={() => goTo(current - 1)}
          aria-label={m.binders_previous()}
        >
          ←
        </Button>
        <p className="text-sm tabular-nums" data-testid="binder-page-label" aria-live="polite">
          {shown.length === 2
            ? m.binders_pages_of({ first: shown[0], second: shown[1], count })
            : m.binders_page_of({ page: shown[0] ?? 1, count })}
        </p>
        <div className="flex items-center gap-2">
          {binder.sideBySide && !narrow ? (
            <Button
              variant="ghost"
              onClick={() =>
                void navigate({
                  to: "/binders/$binderId",
                  params: { binderId: binder.id },
                  search: (prev: Record<string, unknown>) => ({
                    ...prev,
                    view: onePage ? ("spread" as const) : ("page" as const),
                  }),
                  replace: true,
                })
              }
            >
              {onePage ? m.binders_view_spread() : m.binders_view_page()}
            </Button>
          ) : null}
          <Button
            variant="secondary"
            disabled={current >= list.length - 1}
            onClick={() => goTo(current + 1)}
            aria-label={m.binders_next()}
          >
            →
          </Button>
        </div>
      </nav>

      {retry ? <RetryError text={m.binders_error_load()} onRetry={retry} busy={false} /> : null}
      <SpreadView
        pages={pages}
        loading={loading}
        spread={spread}
        pocketCount={pocketCount}
        prefs={prefs}
        onOpen={setPocket}
        onMove={(moves) => move.mutate(moves)}
        onTurn={(d) => goTo(current + d)}
        onShowPosition={(position) => {
          const index = spreadOfPage(list, Math.floor(position / perPage(binder)));
          if (index !== current) goTo(index);
        }}
      />
      <p className="text-center text-xs text-zinc-500">{m.binders_help_keys()}</p>

      {pocket ? <PocketDialog binderId={binder.id} slot={pocket} onClose={() => setPocket(null)} /> : null}
      {tool === "fill" ? <FillDialog binder={binder} onClose={() => setTool(null)} /> : null}
      {tool === "replan" || tool === "sort-in" ? (
        <PreviewDialog binder={binder} kind={tool} onClose={() => setTool(null)} />
      ) : null}
      {tool === "edit" ? <BinderDialog binder={binder} open onClose={() => setTool(null)} /> : null}
      {tool === "placeholders" ? (
        <PlaceholderSettingsDialog prefs={prefs} samples={previewCards(pages)} onClose={() => setTool(null)} />
      ) : null}
      {tool === "delete" ? <DeleteDialog id={binder.id} name={name} onClose={() => setTool(null)} /> : null}
    </div>
  );
}

/** Cards of the pages on show for the placeholder preview: the ones not owned yet first. */
function previewCards(pages: BinderPages): Slot["item"][] {
  const slots = pages.pages.flatMap((p) => p.slots);
  return [...slots.filter((s) => !s.copy), ...slots.filter((s) => s.copy)].map((s) => s.item);
}

function DeleteDialog({ id, name, onClose }: { id: string; name: string; onClose: () => void }) {
  const navigate = useNavigate();
  const [error, setError] = useState<string | null>(null);
  const remove = useBinderWrite<unknown>({
    onSuccess: () => void navigate({ to: "/binders" }),
    onError: (e) => setError(binderErrorText(e)),
  });
  return (
    <Modal open title={m.binders_delete_title({ name })} description={m.binders_delete_text()} onClose={onClose}>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <div className="mt-3 flex justify-end gap-2">
        <Button variant="secondary" onClick={onClose}>
          {m.binders_cancel()}
        </Button>
        <Button variant="danger" busy={remove.isPending} onClick={() => remove.mutate(() => binders.remove(id))}>
          {m.binders_delete()}
        </Button>
      </div>
    </Modal>
  );
}
