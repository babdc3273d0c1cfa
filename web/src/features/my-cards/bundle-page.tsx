// "New bundle" and "Edit bundle": several of the user's copies sold together for one price.
// Copies are picked by searching "My cards"; the rest of the form is the offer form.
import { useInfiniteQuery, useQuery, useQueryClient } from "@tanstack/react-query";
import { getRouteApi, Link, useNavigate, useRouterState } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import { Button, Card, ErrorText, PageSpinner, PageTitle, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { CardFace } from "@/components/card-face";
import { offerQueryOptions, type Offer } from "@/features/board/api";
import { PhotoManager } from "@/features/board";
import { m } from "@/paraglide/messages.js";
import {
  cardsQueryOptions,
  lotsQueryOptions,
  prefillLines,
  useSaveBundleMutation,
  type Copy,
  type OwnedCard,
} from "./api";
import { copyDescription } from "@/lib/catalogue-names";
import { OfferFields, inputClass, offerFailure, useOwnCurrency } from "./offer-form";
import {
  OFFER_LINE_QUANTITY_MAX,
  bodyOf,
  checkOffer,
  draftFromSaved,
  draftOf,
  emptyDraft,
  serverErrors,
  type FieldErrors,
  type OfferDraft,
} from "./offer-form-model";
import { SEARCH_TEXT_MAX_LENGTH } from "@/lib/limits";
import { BundleDrafts } from "./bundle-drafts";
import { type BundleDraft, previewLines, useDeleteBundleDraftMutation, useSaveBundleDraftMutation } from "./api";

/** A line of the bundle being built, with what the page needs to show it. */
export type BundleLine = {
  copyId: string;
  quantity: number;
  name: string;
  detail: string;
  item: OwnedCard["item"] | Offer["lines"][number]["item"];
  max: number;
};

export function NewBundlePage() {
  const currency = useOwnCurrency();
  const picked = useRouterState({ select: (s) => s.location.state.bundleCards });
  return <BundleEditor initialDraft={emptyDraft(currency)} initialLines={[]} picked={picked} />;
}

/** Adds the lots of the cards picked in "My cards" once, when the editor opens. */
function usePickedLines(
  picked: OwnedCard[] | undefined,
  add: (lines: BundleLine[]) => void,
): { busy: boolean; failed: boolean } {
  const queryClient = useQueryClient();
  const [state, setState] = useState({ busy: !!picked?.length, failed: false });
  // biome-ignore lint/correctness/useExhaustiveDependencies: the cards picked on the previous screen are added once, when the page opens
  useEffect(() => {
    if (!picked?.length) return;
    let live = true;
    Promise.all(
      picked.map(async (card) => ({
        card,
        copies: (await queryClient.fetchQuery(lotsQueryOptions(card.item.id))).items,
      })),
    )
      .then((lots) => {
        if (!live) return;
        add(
          prefillLines(lots).map(({ card, copy, quantity }) => ({
            copyId: copy.id,
            quantity,
            name: card.item.name,
            detail: copyDescription(copy),
            item: card.item,
            max: copy.quantity - copy.reservedQuantity,
          })),
        );
        setState({ busy: false, failed: false });
      })
      .catch(() => live && setState({ busy: false, failed: true }));
    return () => {
      live = false;
    };
    // The picked cards are read once: later edits of the lines are the user's.
  }, []);
  return state;
}

const editRoute = getRouteApi("/_authed/board/bundles/$bundleId/edit");

export function EditBundlePage() {
  const { bundleId } = editRoute.useParams();
  const query = useQuery(offerQueryOptions(bundleId));
  if (query.isPending) return <PageSpinner />;
  if (query.isError) {
    return (
      <div className="flex max-w-xl flex-col items-start gap-3">
        <h1 className="text-2xl font-bold tracking-tight">{m.title_edit_bundle()}</h1>
        <ErrorText>{m.board_offer_error()}</ErrorText>
        <Button variant="secondary" busy={query.isFetching} onClick={() => query.refetch()}>
          {m.error_retry()}
        </Button>
      </div>
    );
  }
  const offer = query.data;
  const lines: BundleLine[] = offer.lines.map((l) => ({
    copyId: l.copyId,
    quantity: l.quantity,
    name: l.item.name,
    detail: copyDescription(l),
    item: l.item,
    max: OFFER_LINE_QUANTITY_MAX,
  }));
  return (
    <div className="flex flex-col gap-6">
      <BundleEditor key={offer.id} bundleId={offer.id} initialDraft={draftOf(offer)} initialLines={lines} />
      <Card className="lg:max-w-[calc(100%-25.5rem)]">
        <PhotoManager offer={offer} />
      </Card>
    </div>
  );
}

function BundleEditor({
  bundleId,
  initialDraft,
  initialLines,
  picked,
}: {
  bundleId?: string;
  initialDraft: OfferDraft;
  initialLines: BundleLine[];
  picked?: OwnedCard[];
}) {
  const navigate = useNavigate();
  const [draft, setDraft] = useState(initialDraft);
  const [lines, setLines] = useState(initialLines);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState<string | null>(null);
  const [draftId, setDraftId] = useState<string | null>(null);
  const saveDraft = useSaveBundleDraftMutation({
    onSuccess: (saved) => {
      setDraftId(saved.id);
      toast(m.bundle_draft_saved());
    },
    onError: (error) => setFormError(offerFailure(error)),
  });
  const dropDraft = useDeleteBundleDraftMutation();
  const resume = async (saved: BundleDraft) => {
    const stored = saved.draft as { lines?: Array<{ copyId: string; quantity: number }> };
    const preview = await previewLines(stored.lines ?? []);
    setDraft(draftFromSaved(saved.draft, initialDraft));
    setLines(
      preview.lines.map((l) => ({
        copyId: l.copyId,
        quantity: l.quantity,
        name: l.item.name,
        detail: copyDescription(l),
        item: l.item,
        max: OFFER_LINE_QUANTITY_MAX,
      })),
    );
    setErrors({});
    setFormError(preview.issues.length ? m.bundle_draft_lines_gone() : null);
    setDraftId(saved.id);
  };
  const save = useSaveBundleMutation(bundleId, {
    onSuccess: async (offer) => {
      if (draftId) dropDraft.mutate(draftId);
      toast(bundleId ? m.bundle_saved() : m.bundle_created());
      await navigate({ to: "/board/bundles/$bundleId", params: { bundleId: offer.id } });
    },
    onError: (error) => {
      const fields = serverErrors(error);
      setErrors(fields ?? {});
      setFormError(fields ? m.offer_error_fix() : offerFailure(error));
    },
  });
  const submit = () => {
    const checked = checkOffer("bundle", draft, lines);
    setErrors(checked.errors ?? {});
    setFormError(checked.errors ? m.offer_error_fix() : null);
    if (checked.body) save.mutate(checked.body);
  };
  const addAll = (more: BundleLine[]) =>
    setLines((ls) => [...ls, ...more.filter((x) => !ls.some((l) => l.copyId === x.copyId))]);
  const add = (line: BundleLine) => addAll([line]);
  const prefill = usePickedLines(picked, addAll);
  const setQuantity = (copyId: string, quantity: number) =>
    setLines((ls) => ls.map((l) => (l.copyId === copyId ? { ...l, quantity } : l)));
  const remove = (copyId: string) => {
    setLines((ls) => ls.filter((l) => l.copyId !== copyId));
    // A line's error moves with its index; after a removal the old errors no longer fit.
    setErrors((e) => Object.fromEntries(Object.entries(e).filter(([k]) => !k.startsWith("lines"))));
  };
  const back = bundleId ? (
    <Link
      to="/board/bundles/$bundleId"
      params={{ bundleId }}
      className="text-sm font-medium text-zinc-600 hover:underline dark:text-zinc-400"
    >
      ← {m.bundle_back()}
    </Link>
  ) : (
    <Link to="/my-cards" className="text-sm font-medium text-zinc-600 hover:underline dark:text-zinc-400">
      ← {m.nav_my_cards()}
    </Link>
  );

  return (
    <div className="flex flex-col gap-2">
      {back}
      <PageTitle
        actions={
          bundleId ? null : (
            <Button
              variant="secondary"
              busy={saveDraft.isPending}
              onClick={() => saveDraft.mutate({ id: draftId, body: bodyOf(draft, lines) })}
            >
              {m.bundle_draft_save()}
            </Button>
          )
        }
      >
        {bundleId ? m.title_edit_bundle() : m.title_new_bundle()}
      </PageTitle>
      {bundleId ? null : <BundleDrafts current={draftId} onResume={resume} />}
      <div className="grid gap-6 lg:grid-cols-[minmax(0,1fr)_minmax(0,24rem)]">
        <Card className="order-2 lg:order-1">
          <OfferFields
            idPrefix="bundle"
            draft={draft}
            onChange={setDraft}
            errors={errors}
            formError={formError}
            busy={save.isPending}
            submitLabel={bundleId ? m.bundle_save() : m.bundle_submit()}
            onSubmit={submit}
          >
            <section aria-labelledby="bundle-lines" className="flex flex-col gap-2">
              <h2 id="bundle-lines" className="text-lg font-semibold">
                {m.bundle_lines({ count: String(lines.reduce((n, l) => n + l.quantity, 0)) })}
              </h2>
              {prefill.busy ? <Spinner label={m.bundle_adding_picked()} /> : null}
              {prefill.failed ? <ErrorText>{m.bundle_picked_failed()}</ErrorText> : null}
              {lines.length ? (
                <ul className="flex flex-col gap-2">
                  {lines.map((line, i) => (
                    <li
                      key={line.copyId}
                      className="flex flex-col gap-1 rounded-lg border border-zinc-200 p-2 dark:border-zinc-800"
                    >
                      <div className="flex items-center gap-3">
                        <div className="w-10 shrink-0">
                          <CardFace item={line.item} decorative />
                        </div>
                        <div className="min-w-0 flex-1 text-sm">
                          <p className="truncate font-semibold">{line.name}</p>
                          <p className="truncate text-xs text-zinc-600 dark:text-zinc-400">{line.detail}</p>
                        </div>
                        <label className="sr-only" htmlFor={`bundle-line-${i}`}>
                          {m.bundle_line_quantity({ name: line.name })}
                        </label>
                        <input
                          id={`bundle-line-${i}`}
                          type="number"
                          min={1}
                          max={Math.min(line.max, OFFER_LINE_QUANTITY_MAX)}
                          value={line.quantity}
                          onChange={(e) => setQuantity(line.copyId, Number(e.target.value))}
                          aria-invalid={errors[`lines.${i}`] ? true : undefined}
                          aria-describedby={errors[`lines.${i}`] ? `bundle-line-${i}-error` : undefined}
                          className={`${inputClass.replace("w-full ", "")} w-20 shrink-0`}
                        />
                        <Button
                          type="button"
                          variant="ghost"
                          className="px-2"
                          aria-label={m.bundle_remove({ name: line.name })}
                          onClick={() => remove(line.copyId)}
                        >
                          ×
                        </Button>
                      </div>
                      {errors[`lines.${i}`] ? (
                        <p id={`bundle-line-${i}-error`} className="text-sm text-red-600 dark:text-red-400">
                          {errors[`lines.${i}`]}
                        </p>
                      ) : null}
                    </li>
                  ))}
                </ul>
              ) : (
                <p className="rounded-lg border border-dashed border-zinc-300 p-4 text-sm text-zinc-600 dark:border-zinc-700 dark:text-zinc-400">
                  {m.bundle_lines_empty()}
                </p>
              )}
              {errors.lines ? <p className="text-sm text-red-600 dark:text-red-400">{errors.lines}</p> : null}
            </section>
          </OfferFields>
        </Card>
        <Card className="order-1 self-start lg:order-2">
          <CopyPicker chosen={new Set(lines.map((l) => l.copyId))} onAdd={add} />
        </Card>
      </div>
    </div>
  );
}

/** Search within "My cards" and pick lots into the bundle. */
function CopyPicker({ chosen, onAdd }: { chosen: ReadonlySet<string>; onAdd: (line: BundleLine) => void }) {
  const [text, setText] = useState("");
  const [q, setQ] = useState("");
  const [open, setOpen] = useState<string | null>(null);
  const cards = useInfiniteQuery(cardsQueryOptions(q ? { q } : {}, "name"));
  const list = cards.data?.pages.flatMap((p) => p.items) ?? [];
  return (
    <section aria-labelledby="bundle-pick" className="flex flex-col gap-3">
      <h2 id="bundle-pick" className="text-lg font-semibold">
        {m.bundle_pick()}
      </h2>
      {/* biome-ignore lint/a11y/useSemanticElements: a form with the search role is the same landmark, and the search element is newer than the WebKitGTK the program runs on */}
      <form
        role="search"
        className="flex gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          setQ(text.trim());
        }}
      >
        <label htmlFor="bundle-q" className="sr-only">
          {m.mycards_search_label()}
        </label>
        <input
          id="bundle-q"
          type="search"
          value={text}
          maxLength={SEARCH_TEXT_MAX_LENGTH}
          onChange={(e) => setText(e.target.value)}
          placeholder={m.mycards_search_placeholder()}
          className={inputClass}
        />
        <Button type="submit" variant="secondary">
          {m.board_search_button()}
        </Button>
      </form>
      {cards.isPending ? <Spinner label={m.loading()} /> : null}
      {cards.isError && !cards.data ? (
        <div className="flex flex-col items-start gap-2">
          <ErrorText>{m.mycards_list_error()}</ErrorText>
          <Button variant="secondary" onClick={() => cards.refetch()}>
            {m.error_retry()}
          </Button>
        </div>
      ) : null}
      {cards.data && !list.length ? (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">
          {q ? m.mycards_no_match_title() : m.mycards_empty_title()}
        </p>
      ) : null}
      <ul className="flex max-h-[32rem] flex-col gap-1 overflow-y-auto">
        {list.map((card) => (
          <li key={card.item.id} className="rounded-lg border border-zinc-200 dark:border-zinc-800">
            <button
              type="button"
              aria-expanded={open === card.item.id}
              onClick={() => setOpen(open === card.item.id ? null : card.item.id)}
              className="flex w-full items-center gap-3 p-2 text-left hover:bg-zinc-50 dark:hover:bg-zinc-800/60"
            >
              <div className="w-8 shrink-0">
                <CardFace item={card.item} decorative />
              </div>
              <span className="min-w-0 flex-1 text-sm">
                <span className="block truncate font-semibold">{card.item.name}</span>
                <span className="block truncate text-xs text-zinc-600 dark:text-zinc-400">
                  {card.item.setName}
                  {card.item.number ? ` · #${card.item.number}` : ""}
                </span>
              </span>
              <span className="text-sm font-bold tabular-nums">×{card.quantity}</span>
            </button>
            {open === card.item.id ? <PickLots card={card} chosen={chosen} onAdd={onAdd} /> : null}
          </li>
        ))}
      </ul>
      {cards.hasNextPage ? (
        <Button variant="secondary" busy={cards.isFetchingNextPage} onClick={() => cards.fetchNextPage()}>
          {m.board_load_more()}
        </Button>
      ) : null}
    </section>
  );
}

function PickLots({
  card,
  chosen,
  onAdd,
}: {
  card: OwnedCard;
  chosen: ReadonlySet<string>;
  onAdd: (line: BundleLine) => void;
}) {
  const lots = useQuery(lotsQueryOptions(card.item.id));
  if (lots.isPending)
    return (
      <div className="p-2">
        <Spinner label={m.loading()} />
      </div>
    );
  if (lots.isError)
    return (
      <div className="p-2">
        <Button variant="secondary" onClick={() => lots.refetch()}>
          {m.error_retry()}
        </Button>
      </div>
    );
  return (
    <ul className="flex flex-col gap-1 border-t border-zinc-200 p-2 dark:border-zinc-800">
      {lots.data.items.map((copy: Copy) => {
        const free = copy.quantity - copy.reservedQuantity;
        const taken = chosen.has(copy.id);
        return (
          <li key={copy.id} className="flex items-center justify-between gap-2 text-sm">
            <span className="min-w-0 truncate">
              {copyDescription(copy)} · {m.mycards_free({ count: String(free) })}
            </span>
            <Button
              type="button"
              variant="secondary"
              className="px-3 py-1"
              disabled={taken || free < 1}
              aria-label={m.bundle_add({ name: `${card.item.name} ${copyDescription(copy)}` })}
              onClick={() =>
                onAdd({
                  copyId: copy.id,
                  quantity: 1,
                  name: card.item.name,
                  detail: copyDescription(copy),
                  item: card.item,
                  max: free,
                })
              }
            >
              {taken ? m.bundle_added() : m.bundle_add_short()}
            </Button>
          </li>
        );
      })}
    </ul>
  );
}
