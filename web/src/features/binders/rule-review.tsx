// A binder that asks first about new cards: when its rule matches cards that are not planned
// yet (the catalogue or the collection changed), a notice offers a review of the pockets they
// would take, and only the cards the collector keeps are planned.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { perPage } from "@quorvel/domain";
import { Button, ErrorText } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { CardPicture } from "@/components/card-picture";
import { m } from "@/paraglide/messages.js";
import { type Binder, binders, type FillResult, ruleChangesQueryOptions, useBinderWrite } from "./api";
import { binderErrorText, fillResultLines } from "./texts";

type Placement = NonNullable<FillResult["placements"]>[number];

const keyOf = (p: Placement) => `${p.itemId}\u0000${p.variant}`;

function asksFirst(binder: Binder): boolean {
  const hasRule = binder.rule !== null || binder.collectionId !== null || binder.ruleSections.length > 0;
  return hasRule && binder.ruleSync === "manual" && !binder.isBulk && !binder.isSlabs;
}

export function RuleChangesNotice({ binder }: { binder: Binder }) {
  const changes = useQuery({ ...ruleChangesQueryOptions(binder.id), enabled: asksFirst(binder) });
  const [open, setOpen] = useState(false);
  const found = changes.data;
  if (!asksFirst(binder) || !found || found.added === 0) return null;
  return (
    <div className="flex flex-wrap items-center justify-between gap-2 rounded-lg bg-amber-50 px-3 py-2 text-sm text-amber-900 dark:bg-amber-950 dark:text-amber-200">
      <p>{m.binders_review_notice({ count: found.added })}</p>
      <Button variant="secondary" onClick={() => setOpen(true)}>
        {m.binders_review_open()}
      </Button>
      {open ? <RuleReviewDialog binder={binder} found={found} onClose={() => setOpen(false)} /> : null}
    </div>
  );
}

function RuleReviewDialog({ binder, found, onClose }: { binder: Binder; found: FillResult; onClose: () => void }) {
  const placements = found.placements ?? [];
  const [kept, setKept] = useState(() => new Set(placements.map(keyOf)));
  const [error, setError] = useState<string | null>(null);
  const size = perPage(binder);
  const all = kept.size === placements.length;
  const count = all ? found.added : kept.size;
  const plan = useBinderWrite<FillResult>({
    onMutate: () => setError(null),
    onSuccess: (result) => {
      toast(fillResultLines(result).join(" "));
      onClose();
    },
    onError: (e) => setError(binderErrorText(e)),
  });
  const toggle = (key: string) =>
    setKept((before) => {
      const next = new Set(before);
      if (!next.delete(key)) next.add(key);
      return next;
    });

  return (
    <Modal open title={m.binders_review_title()} description={m.binders_review_text()} onClose={onClose}>
      <div className="flex flex-col gap-3">
        <div className="flex flex-wrap gap-2">
          <Button variant="ghost" onClick={() => setKept(new Set(placements.map(keyOf)))}>
            {m.binders_review_all()}
          </Button>
          <Button variant="ghost" onClick={() => setKept(new Set())}>
            {m.binders_review_none()}
          </Button>
        </div>
        <ul className="flex max-h-[50dvh] flex-col gap-1 overflow-y-auto" data-testid="rule-review">
          {placements.map((p) => {
            const key = keyOf(p);
            return (
              <li key={key}>
                <label className="flex items-center gap-3 rounded-lg px-2 py-1.5 hover:bg-zinc-100 dark:hover:bg-zinc-800">
                  <input
                    type="checkbox"
                    className="size-4 shrink-0 accent-amber-500"
                    checked={kept.has(key)}
                    onChange={() => toggle(key)}
                  />
                  <span className="w-9 shrink-0">
                    <CardPicture item={p.item} decorative thumbnail />
                  </span>
                  <span className="min-w-0 flex-1">
                    <span className="block truncate text-sm font-medium">{p.item.name}</span>
                    <span className="block truncate text-xs text-zinc-600 dark:text-zinc-400">
                      {p.item.number ? `${p.item.setName} #${p.item.number}` : p.item.setName}
                    </span>
                  </span>
                  <span className="shrink-0 text-xs tabular-nums text-zinc-600 dark:text-zinc-400">
                    {m.binders_review_pocket({
                      page: Math.floor(p.position / size) + 1,
                      pocket: (p.position % size) + 1,
                    })}
                  </span>
                </label>
              </li>
            );
          })}
        </ul>
        {found.added > placements.length ? (
          <p className="text-xs text-zinc-600 dark:text-zinc-400">
            {m.binders_review_more({ count: found.added - placements.length })}
          </p>
        ) : null}
        {found.skippedNoSpace > 0 ? (
          <p className="text-sm">{m.binders_fill_skipped_full({ count: found.skippedNoSpace })}</p>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            {m.binders_cancel()}
          </Button>
          <Button
            disabled={count === 0}
            busy={plan.isPending}
            onClick={() =>
              plan.mutate(() =>
                binders.fill(binder.id, {
                  source: "rule",
                  // Keeping every card plans them all, also those beyond the listed ones.
                  only: all
                    ? undefined
                    : placements.filter((p) => kept.has(keyOf(p))).map(({ itemId, variant }) => ({ itemId, variant })),
                }),
              )
            }
          >
            {m.binders_review_apply({ count })}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
