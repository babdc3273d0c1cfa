// The deck builder (new deck and edit): name and format, card search, list import, the
// deck's cards by section with their counts, and the rule analysis beside them.
import { useState } from "react";
import { getRouteApi, useNavigate } from "@tanstack/react-router";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, ErrorText, Field, PageSpinner, PageTitle, RetryError } from "@/components/ui";
import { LabeledSelect } from "@/components/ui/select-field";
import { toast } from "@/components/ui/toast";
import { DECK_FORMATS, DECK_LIMITS, DECK_SECTIONS, type DeckFormat } from "@quorvel/domain";
import { m } from "@/paraglide/messages.js";
import {
  analyzeQueryOptions,
  deckCardSearchOptions,
  deckQueryOptions,
  importPreview,
  useSaveDeck,
  type DeckCardItem,
  type DeckDetail,
  type ImportPreview,
} from "./api";
import { AnalysisPanel } from "./analysis";
import { formatName, sectionName } from "./format";
import { PrintingPicker } from "./printing-picker";
import { swapPrinting } from "./entries";

const editRoute = getRouteApi("/_authed/decks/$deckId/edit");

type Entry = { itemId: string; count: number; item: DeckCardItem | null };

export function NewDeckPage() {
  return <DeckBuilder deck={null} />;
}

export function EditDeckPage() {
  const { deckId } = editRoute.useParams();
  const query = useQuery(deckQueryOptions(deckId));
  if (query.isPending) return <PageSpinner />;
  if (query.isError && !query.data)
    return <RetryError text={m.decks_load_failed()} onRetry={query.refetch} busy={query.isFetching} />;
  return <DeckBuilder deck={query.data} />;
}

const sectionOf = (item: DeckCardItem | null) =>
  item?.category === "Trainer" ? "trainer" : item?.category === "Energy" ? "energy" : "pokemon";

function DeckBuilder({ deck }: { deck: DeckDetail | null }) {
  const navigate = useNavigate();
  const [name, setName] = useState(deck?.name ?? "");
  const [format, setFormat] = useState<DeckFormat>(deck?.format ?? "standard");
  const [entries, setEntries] = useState<Entry[]>(
    deck?.cards.map((c) => ({ itemId: c.itemId, count: c.count, item: c.item })) ?? [],
  );
  const [error, setError] = useState<string | null>(null);
  const [swapping, setSwapping] = useState<Entry | null>(null);
  const cards = entries.map((e) => ({ itemId: e.itemId, count: e.count }));
  const analysis = useQuery(analyzeQueryOptions(format, cards));
  const save = useSaveDeck(deck?.id ?? null, {
    onMutate: () => setError(null),
    onSuccess: (saved) => {
      toast(m.decks_saved({ name: saved.name }));
      void navigate({ to: "/decks/$deckId", params: { deckId: saved.id } });
    },
    onError: (e) => setError("code" in e && e.code === "too_many_decks" ? m.decks_too_many() : m.decks_save_failed()),
  });

  const add = (item: DeckCardItem | null, itemId: string, count = 1) =>
    setEntries((list) => {
      const at = list.findIndex((e) => e.itemId === itemId);
      if (at >= 0)
        return list.map((e, i) => (i === at ? { ...e, count: Math.min(DECK_LIMITS.countMax, e.count + count) } : e));
      if (list.length >= DECK_LIMITS.distinctCards) return list;
      return [...list, { itemId, count: Math.min(DECK_LIMITS.countMax, count), item }];
    });
  const change = (itemId: string, delta: number) =>
    setEntries((list) =>
      list
        .map((e) => (e.itemId === itemId ? { ...e, count: Math.min(DECK_LIMITS.countMax, e.count + delta) } : e))
        .filter((e) => e.count > 0),
    );

  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{deck ? m.title_edit_deck() : m.title_new_deck()}</PageTitle>
      <form
        className="flex flex-wrap items-end gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (!name.trim()) {
            setError(m.decks_name_required());
            return;
          }
          save.mutate({ name: name.trim(), format, cards });
        }}
      >
        <Field
          id="deck-name"
          label={m.decks_name_label()}
          className="flex-1 basis-56"
          value={name}
          maxLength={DECK_LIMITS.nameMax}
          onChange={(e) => setName(e.target.value)}
        />
        <LabeledSelect
          id="deck-format"
          label={m.decks_format_label()}
          value={format}
          onChange={(v) => setFormat(v as DeckFormat)}
        >
          {DECK_FORMATS.map((f) => (
            <option key={f} value={f}>
              {formatName(f)}
            </option>
          ))}
        </LabeledSelect>
        <Button type="submit" busy={save.isPending}>
          {m.decks_save()}
        </Button>
      </form>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_20rem]">
        <div className="flex flex-col gap-6">
          <CardSearch onAdd={(item) => add(item, item.id)} />
          <ImportBox
            onAdd={(preview) => {
              for (const c of preview.cards) add(c.item, c.itemId, c.count);
            }}
          />
          <Card>
            <h2 className="mb-3 font-semibold">
              {m.decks_cards_heading({ count: cards.reduce((n, c) => n + c.count, 0) })}
            </h2>
            {entries.length === 0 ? (
              <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.decks_builder_empty()}</p>
            ) : (
              DECK_SECTIONS.map((section) => {
                const rows = entries.filter((e) => sectionOf(e.item) === section);
                if (!rows.length) return null;
                return (
                  <section key={section} className="mb-4">
                    <h3 className="mb-2 text-sm font-semibold text-zinc-600 dark:text-zinc-400">
                      {sectionName(section)} ({rows.reduce((n, r) => n + r.count, 0)})
                    </h3>
                    <ul className="flex flex-col gap-1">
                      {rows.map((e) => (
                        <li key={e.itemId} className="flex items-center gap-2 text-sm" data-testid="deck-entry">
                          <Button
                            variant="ghost"
                            className="!px-2 !py-1"
                            aria-label={m.decks_less({ name: e.item?.name ?? e.itemId })}
                            onClick={() => change(e.itemId, -1)}
                          >
                            −
                          </Button>
                          <span className="w-6 text-center tabular-nums">{e.count}</span>
                          <Button
                            variant="ghost"
                            className="!px-2 !py-1"
                            aria-label={m.decks_more({ name: e.item?.name ?? e.itemId })}
                            onClick={() => change(e.itemId, 1)}
                          >
                            +
                          </Button>
                          <span className="min-w-0 flex-1 truncate">
                            {e.item?.name ?? e.itemId}{" "}
                            <span className="text-xs text-zinc-600 dark:text-zinc-400">
                              {[e.item?.setName, e.item?.number ? `#${e.item.number}` : null]
                                .filter(Boolean)
                                .join(" · ")}
                            </span>
                          </span>
                          <Button
                            variant="ghost"
                            className="!px-2 !py-1 text-xs"
                            aria-label={m.decks_printing_change_named({ name: e.item?.name ?? e.itemId })}
                            onClick={() => setSwapping(e)}
                          >
                            {m.decks_printing_change()}
                          </Button>
                        </li>
                      ))}
                    </ul>
                  </section>
                );
              })
            )}
          </Card>
        </div>
        <AnalysisPanel analysis={analysis.data ?? null} />
      </div>
      {swapping ? (
        <PrintingPicker
          itemId={swapping.itemId}
          name={swapping.item?.name ?? swapping.itemId}
          onClose={() => setSwapping(null)}
          onPick={(item) => {
            setEntries((list) => swapPrinting(list, swapping.itemId, item, DECK_LIMITS.countMax));
            setSwapping(null);
          }}
        />
      ) : null}
    </div>
  );
}

function CardSearch({ onAdd }: { onAdd: (item: DeckCardItem) => void }) {
  const [q, setQ] = useState("");
  const results = useQuery(deckCardSearchOptions(q.trim()));
  return (
    <Card>
      <Field
        id="deck-search"
        type="search"
        label={m.decks_search_label()}
        placeholder={m.decks_search_placeholder()}
        value={q}
        maxLength={80}
        onChange={(e) => setQ(e.target.value)}
      />
      {results.data?.length ? (
        <ul className="mt-3 flex max-h-72 flex-col divide-y divide-zinc-200 overflow-y-auto dark:divide-zinc-800">
          {results.data.map((item) => (
            <li key={item.id} className="flex items-center justify-between gap-3 py-2">
              <span className="min-w-0 truncate text-sm">
                <span className="font-semibold">{item.name}</span>{" "}
                <span className="text-xs text-zinc-600 dark:text-zinc-400">
                  {[item.setName, item.number ? `#${item.number}` : null, item.regulationMark]
                    .filter(Boolean)
                    .join(" · ")}
                </span>
              </span>
              <Button
                variant="secondary"
                className="!px-3 !py-1"
                onClick={() => onAdd(item)}
                aria-label={m.decks_add_named({ name: item.name })}
              >
                {m.decks_add()}
              </Button>
            </li>
          ))}
        </ul>
      ) : null}
    </Card>
  );
}

function ImportBox({ onAdd }: { onAdd: (preview: ImportPreview) => void }) {
  const [text, setText] = useState("");
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const read = async () => {
    setBusy(true);
    setError(null);
    try {
      setPreview(await importPreview(text));
    } catch {
      setError(m.decks_import_failed());
    } finally {
      setBusy(false);
    }
  };
  return (
    <Card>
      <label htmlFor="deck-import" className="text-sm font-medium">
        {m.decks_import_label()}
      </label>
      <textarea
        id="deck-import"
        rows={6}
        maxLength={DECK_LIMITS.importTextMax}
        value={text}
        onChange={(e) => setText(e.target.value)}
        placeholder={m.decks_import_placeholder()}
        className="mt-1 w-full rounded-lg border border-zinc-300 bg-white px-3 py-2 font-mono text-sm dark:border-zinc-700 dark:bg-zinc-900"
      />
      <div className="mt-2 flex flex-wrap gap-2">
        <Button variant="secondary" busy={busy} disabled={!text.trim()} onClick={read}>
          {m.decks_import_read()}
        </Button>
        {preview?.cards.length ? (
          <Button
            onClick={() => {
              onAdd(preview);
              setPreview(null);
              setText("");
            }}
          >
            {m.decks_import_add({ count: preview.cards.reduce((n, c) => n + c.count, 0) })}
          </Button>
        ) : null}
      </div>
      {error ? (
        <div className="mt-2">
          <ErrorText>{error}</ErrorText>
        </div>
      ) : null}
      {preview ? (
        <div className="mt-3 text-sm" data-testid="import-preview">
          <p>{m.decks_import_found({ count: preview.cards.length })}</p>
          {preview.unmatched.length ? (
            <>
              <p className="mt-2 font-semibold text-red-700 dark:text-red-300">
                {m.decks_import_unmatched({ count: preview.unmatched.length })}
              </p>
              <ul className="mt-1 list-inside list-disc text-zinc-600 dark:text-zinc-400">
                {preview.unmatched.map((u) => (
                  <li key={u.line}>
                    {m.decks_import_line({ line: u.line, text: u.text })} —{" "}
                    {u.reason === "unreadable" ? m.decks_import_unreadable() : m.decks_import_not_found()}
                  </li>
                ))}
              </ul>
            </>
          ) : null}
        </div>
      ) : null}
    </Card>
  );
}
