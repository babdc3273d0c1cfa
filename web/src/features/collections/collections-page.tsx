// The collections list: active collections with their progress and value, the "Unsorted" card,
// the group of upcoming and paused ones, and the dialog that writes a new collection's rule.
import { useQuery } from "@tanstack/react-query";
import { Link, useNavigate } from "@tanstack/react-router";
import { useState } from "react";
import { Button, EmptyState, ErrorText, Field, PageTitle, RetryError, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { CardPicture } from "@/components/card-picture";
import { useMoney } from "@/features/catalog";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import {
  type Collection,
  type CollectionSummary,
  collectionsQueryOptions,
  useCreateCollection,
  usePatchCollection,
} from "./api";
import { INACTIVE_OPEN_KEY } from "./model";
import { type RuleDraft, RuleEditor } from "./rule-editor";

export function CollectionsPage() {
  const list = useQuery(collectionsQueryOptions);
  const navigate = useNavigate();
  const [creating, setCreating] = useState(false);
  const [inactiveOpen, setInactiveOpen] = useState(() => localStorage.getItem(INACTIVE_OPEN_KEY) !== "closed");
  const toggleInactive = (open: boolean) => {
    setInactiveOpen(open);
    localStorage.setItem(INACTIVE_OPEN_KEY, open ? "open" : "closed");
  };
  const newButton = <Button onClick={() => setCreating(true)}>{m.collections_new()}</Button>;
  const active = list.data?.items.filter((c) => c.status === "active") ?? [];
  const inactive = list.data?.items.filter((c) => c.status !== "active") ?? [];
  const unsorted = list.data?.defaultCollection;
  return (
    <div className="flex flex-col gap-4">
      <PageTitle actions={newButton}>{m.nav_collections()}</PageTitle>
      <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.collections_intro()}</p>
      {list.isPending ? (
        <Spinner label={m.collections_loading()} />
      ) : list.isError ? (
        <RetryError text={m.collections_error_load()} onRetry={list.refetch} busy={list.isFetching} />
      ) : list.data.items.length === 0 ? (
        <EmptyState title={m.collections_empty_title()} text={m.collections_empty_text()} action={newButton} />
      ) : (
        <>
          <ul className="grid grid-cols-[repeat(auto-fill,minmax(16rem,1fr))] gap-4">
            {active.map((c) => (
              <CollectionCard key={c.id} collection={c} />
            ))}
            {unsorted ? (
              <li className="flex flex-col gap-1 rounded-2xl border border-dashed border-zinc-300 p-4 dark:border-zinc-700">
                <h2 className="font-semibold">{m.collections_unsorted()}</h2>
                <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.collections_unsorted_text()}</p>
                <p className="text-sm">{m.collections_copies({ count: unsorted.copyCount })}</p>
                {unsorted.incomingCount > 0 ? (
                  <p className="text-sm">{m.collections_incoming({ count: unsorted.incomingCount })}</p>
                ) : null}
                {unsorted.needsChoice > 0 ? (
                  <p className="text-sm font-semibold text-amber-700 dark:text-amber-300">
                    {m.collections_to_sort({ count: unsorted.needsChoice })}
                  </p>
                ) : null}
              </li>
            ) : null}
          </ul>
          {inactive.length > 0 ? (
            <details
              open={inactiveOpen}
              onToggle={(e) => toggleInactive((e.target as HTMLDetailsElement).open)}
              className="rounded-2xl border border-zinc-200 p-3 dark:border-zinc-800"
            >
              <summary className="cursor-pointer font-semibold">
                {m.collections_inactive_group({ count: inactive.length })}
              </summary>
              <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-400">{m.collections_inactive_text()}</p>
              <ul className="mt-3 grid grid-cols-[repeat(auto-fill,minmax(16rem,1fr))] gap-4">
                {inactive.map((c) => (
                  <CollectionCard key={c.id} collection={c} />
                ))}
              </ul>
            </details>
          ) : null}
        </>
      )}
      {creating ? (
        <CollectionDialog
          collection={null}
          onClose={() => setCreating(false)}
          onSaved={(c) => void navigate({ to: "/collections/$collectionId", params: { collectionId: c.id } })}
        />
      ) : null}
    </div>
  );
}

export function statusLabel(status: CollectionSummary["status"]): string {
  return status === "active"
    ? m.collections_status_active()
    : status === "upcoming"
      ? m.collections_status_upcoming()
      : m.collections_status_paused();
}

export function ProgressBar({ percent, label }: { percent: number; label: string }) {
  // Drawn with an SVG attribute rather than a style, which the page's policy keeps strict.
  return (
    <svg
      role="progressbar"
      aria-label={label}
      aria-valuenow={Math.round(percent)}
      aria-valuemin={0}
      aria-valuemax={100}
      className="h-2 w-full overflow-hidden rounded-full bg-zinc-200 dark:bg-zinc-800"
    >
      <rect height="100%" width={`${Math.min(100, percent)}%`} className="fill-amber-500" />
    </svg>
  );
}

export function useOwnedValue(usd: number) {
  const { currency, rates } = useMoney();
  const rate = rates[currency];
  return rate ? formatMoney(usd * rate, currency) : formatMoney(usd, "USD");
}

function CollectionCard({ collection: c }: { collection: CollectionSummary }) {
  const value = useOwnedValue(c.progress.valueOwnedUsd);
  return (
    <li className={c.status === "active" ? "" : "opacity-70"}>
      <Link
        to="/collections/$collectionId"
        params={{ collectionId: c.id }}
        className="flex h-full flex-col gap-2 rounded-2xl border border-zinc-200 bg-white p-3 shadow-sm transition hover:border-amber-400 focus-visible:outline-2 focus-visible:outline-amber-500 dark:border-zinc-800 dark:bg-zinc-900"
      >
        <div className="grid grid-cols-4 gap-1">
          {c.progress.preview.map((item, i) => (
            <div key={item.id} className={c.progress.previewOwned[i] ? "" : "opacity-40 grayscale"}>
              <CardPicture item={item} decorative thumbnail />
            </div>
          ))}
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <h2 className="min-w-0 flex-1 truncate font-semibold">{c.name}</h2>
          {c.pinned ? <Badge>{m.collections_pinned()}</Badge> : null}
          <Badge>{statusLabel(c.status)}</Badge>
        </div>
        <ProgressBar percent={c.progress.percent} label={m.collections_progress()} />
        <p className="text-xs text-zinc-600 tabular-nums dark:text-zinc-400">
          {m.collections_of({ owned: c.progress.owned, total: c.progress.total })}
        </p>
        <p className="flex flex-wrap gap-x-3 text-xs text-zinc-600 dark:text-zinc-400">
          <span>{m.collections_copies({ count: c.copyCount })}</span>
          {c.incomingCount > 0 ? <span>{m.collections_incoming({ count: c.incomingCount })}</span> : null}
          {c.upgradeCount > 0 ? <span>{m.collections_upgrades_count({ count: c.upgradeCount })}</span> : null}
        </p>
        <p className="text-sm font-semibold tabular-nums">{m.collections_owned_value({ value })}</p>
      </Link>
    </li>
  );
}

export function Badge({ children }: { children: string }) {
  return (
    <span className="rounded-full bg-amber-100 px-2 py-0.5 text-[0.65rem] font-semibold text-amber-900 dark:bg-amber-900/40 dark:text-amber-200">
      {children}
    </span>
  );
}

/** Writes a new collection, or changes the name and rules of one. */
export function CollectionDialog({
  collection,
  onClose,
  onSaved,
}: {
  collection: Collection | null;
  onClose: () => void;
  onSaved?: (c: Collection) => void;
}) {
  const [name, setName] = useState(collection?.name ?? "");
  const [draft, setDraft] = useState<RuleDraft>({
    rules: collection?.rules ?? [{}],
    langFilter: collection?.langFilter ?? "both",
    completionLevel: collection?.completionLevel ?? "base",
  });
  const [error, setError] = useState<string | null>(null);
  const callbacks = {
    onSuccess: (c: Collection) => {
      onClose();
      onSaved?.(c);
    },
    onError: () => setError(m.collections_error_save()),
  };
  const create = useCreateCollection(callbacks);
  const patch = usePatchCollection(collection?.id ?? "", callbacks);
  const rules = draft.rules.filter((r) => Object.keys(r).length > 0);
  const save = () => {
    setError(null);
    const body = { name: name.trim(), rules, langFilter: draft.langFilter, completionLevel: draft.completionLevel };
    if (collection) patch.mutate(body);
    else create.mutate(body);
  };
  return (
    <Modal open title={collection ? m.collections_edit() : m.collections_new()} onClose={onClose}>
      <form
        className="flex flex-col gap-4"
        onSubmit={(e) => {
          e.preventDefault();
          save();
        }}
      >
        <Field
          name="collection-name"
          label={m.collections_name()}
          value={name}
          maxLength={60}
          required
          onChange={(e) => setName(e.target.value)}
        />
        <RuleEditor draft={draft} onChange={setDraft} />
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="secondary" onClick={onClose}>
            {m.collections_cancel()}
          </Button>
          <Button type="submit" busy={create.isPending || patch.isPending} disabled={!name.trim()}>
            {m.collections_save()}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
