// Hand-picking cards from a catalogue search: a hit toggles in or out of the collection.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { Button, ErrorText } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { CardPicture } from "@/components/card-picture";
import type { CatalogItem } from "@/features/catalog/api";
import { api, unwrap } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { type Collection, useToggleHandPicked } from "./api";

const SEARCH_DELAY_MS = 180;
const SEARCH_MIN = 2;
const HITS = 20;

export function HandPickDialog({ collection, onClose }: { collection: Collection; onClose: () => void }) {
  const [text, setText] = useState("");
  const [q, setQ] = useState("");
  const [includes, setIncludes] = useState(new Set(collection.includes));
  const [busy, setBusy] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    const t = setTimeout(() => setQ(text.trim()), SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [text]);
  const hits = useQuery({
    queryKey: ["catalog", "search", q, HITS],
    queryFn: async () =>
      unwrap(await api.catalog.search.get<{ items: CatalogItem[] }>({ query: { q, limit: HITS, offset: 0 } })).items,
    enabled: q.length >= SEARCH_MIN,
  });
  const toggle = useToggleHandPicked(collection.id, {
    onMutate: ({ itemId }) => {
      setBusy(itemId);
      setError(null);
    },
    onSuccess: (next) => {
      setIncludes(new Set(next.includes));
      setBusy(null);
    },
    onError: () => {
      setError(m.collections_pick_error());
      setBusy(null);
    },
  });
  return (
    <Modal
      open
      title={m.collections_pick_title({ name: collection.name })}
      description={m.collections_pick_text()}
      onClose={onClose}
    >
      <div className="flex flex-col gap-3">
        <input
          type="search"
          aria-label={m.collections_pick_search()}
          value={text}
          maxLength={100}
          onChange={(e) => setText(e.target.value)}
          className="rounded-lg border border-zinc-300 bg-white px-3 py-2 dark:border-zinc-700 dark:bg-zinc-900"
        />
        <p className="text-xs text-zinc-600 dark:text-zinc-400">
          {m.collections_hand_picked({ count: includes.size })}
        </p>
        {q.length < SEARCH_MIN ? <p className="text-sm">{m.collections_pick_min()}</p> : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <ul className="flex flex-col gap-1">
          {(hits.data ?? []).map((item) => {
            const included = includes.has(item.id);
            return (
              <li key={item.id} className="flex items-center gap-2">
                <div className="w-8 shrink-0">
                  <CardPicture item={item} decorative thumbnail />
                </div>
                <span className="min-w-0 flex-1 truncate text-sm">
                  {item.name} · {item.setName} {item.number ?? ""}
                </span>
                <Button
                  variant={included ? "secondary" : "primary"}
                  disabled={busy === item.id}
                  aria-label={
                    included
                      ? m.collections_pick_remove({ name: item.name })
                      : m.collections_pick_add({ name: item.name })
                  }
                  onClick={() => toggle.mutate({ itemId: item.id, include: !included })}
                >
                  {included ? "−" : "+"}
                </Button>
              </li>
            );
          })}
        </ul>
      </div>
    </Modal>
  );
}
