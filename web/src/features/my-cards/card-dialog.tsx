// One card of "My cards" opened: its lots, each with quantity, edit, trade flag, sell,
// dispose and delete. Selling replaces the lots with the New offer form in the same dialog.
import * as Dialog from "@radix-ui/react-dialog";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Link, useNavigate } from "@tanstack/react-router";
import { useRef, useState } from "react";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { Labeled } from "@/components/ui/labeled";
import { toast } from "@/components/ui/toast";
import { CURRENCIES, currencyPickerOrder, DISPOSAL_KINDS, LOT_QUANTITY_MAX, PRICE_MAX } from "@quorvel/domain";
import { CopyFields } from "@/components/copy-fields";
import { copyDraftOf, editCopyRequest, type CopyDraftErrors, type EditCopyBody } from "@/lib/copy-form";
import { metaQueryOptions } from "@/lib/meta";
import { CardFace } from "@/components/card-face";
import { m } from "@/paraglide/messages.js";
import {
  idempotencyKey,
  inventory,
  lotsQueryOptions,
  useLotChangeMutation,
  useSellCopiesMutation,
  type Copy,
  type OwnedCard,
} from "./api";
import { copyDescription } from "@/lib/catalogue-names";
import { disposalName } from "./format";
import { OfferFields, inputClass, offerFailure, useOwnCurrency } from "./offer-form";
import {
  OFFER_LINE_QUANTITY_MAX,
  OFFER_TITLE_MAX_LENGTH,
  checkOffer,
  emptyDraft,
  serverErrors,
  type FieldErrors,
} from "./offer-form-model";
import { copyFailure, doneWithUndo } from "./undo";

export function CardDialog({ card, onClose }: { card: OwnedCard | null; onClose: () => void }) {
  const [selling, setSelling] = useState<Copy | null>(null);
  const close = () => {
    setSelling(null);
    onClose();
  };
  return (
    <Dialog.Root open={!!card} onOpenChange={(open) => !open && close()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/50 dark:bg-black/70" />
        <Dialog.Content className="fixed left-1/2 top-1/2 z-50 flex max-h-[92dvh] w-[min(94vw,44rem)] -translate-x-1/2 -translate-y-1/2 flex-col overflow-hidden rounded-2xl border border-transparent bg-white shadow-xl dark:border-zinc-700 dark:bg-zinc-900">
          {card ? (
            <>
              <div className="flex items-start gap-4 border-b border-zinc-200 p-5 dark:border-zinc-800">
                <div className="w-16 shrink-0">
                  <CardFace item={card.item} decorative />
                </div>
                <div className="min-w-0 flex-1">
                  <Dialog.Title className="font-display text-xl font-bold break-words">
                    {selling ? m.mycards_sell_title({ name: card.item.name }) : card.item.name}
                  </Dialog.Title>
                  <Dialog.Description className="mt-1 text-sm text-zinc-600 dark:text-zinc-400">
                    {card.item.setName}
                    {card.item.number ? ` · #${card.item.number}` : ""} ·{" "}
                    {m.mycards_owned({ count: String(card.quantity) })}
                  </Dialog.Description>
                  <Link
                    to="/items/$itemId"
                    params={{ itemId: card.item.id }}
                    onClick={close}
                    className="mt-1 inline-block text-sm font-semibold text-amber-800 underline-offset-2 hover:underline dark:text-amber-300"
                  >
                    {m.copy_open_card_page()}
                  </Link>
                </div>
                <Dialog.Close asChild>
                  <button
                    type="button"
                    aria-label={m.toast_close()}
                    className="rounded-lg px-2 py-1 text-xl leading-none hover:bg-zinc-100 dark:hover:bg-zinc-800"
                  >
                    ×
                  </button>
                </Dialog.Close>
              </div>
              <div className="overflow-y-auto p-5">
                {selling ? (
                  <SellPanel card={card} copy={selling} onCancel={() => setSelling(null)} />
                ) : (
                  <LotList card={card} onSell={setSelling} />
                )}
              </div>
            </>
          ) : null}
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

function LotList({ card, onSell }: { card: OwnedCard; onSell: (copy: Copy) => void }) {
  const lots = useQuery(lotsQueryOptions(card.item.id));
  if (lots.isPending)
    return (
      <div className="py-8 text-center">
        <Spinner label={m.loading()} />
      </div>
    );
  if (lots.isError) {
    return (
      <div className="flex flex-col items-start gap-3">
        <ErrorText>{m.mycards_lots_error()}</ErrorText>
        <Button variant="secondary" busy={lots.isFetching} onClick={() => lots.refetch()}>
          {m.error_retry()}
        </Button>
      </div>
    );
  }
  if (!lots.data.items.length)
    return <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.mycards_lots_none()}</p>;
  return (
    <ul className="flex flex-col gap-3" aria-label={m.mycards_lots_label()}>
      {lots.data.items.map((copy) => (
        <LotRow key={copy.id} copy={copy} variants={card.item.variants} onSell={() => onSell(copy)} />
      ))}
    </ul>
  );
}

type Panel = "none" | "edit" | "dispose" | "delete" | "last";

function LotRow({ copy, variants, onSell }: { copy: Copy; variants: string[]; onSell: () => void }) {
  const queryClient = useQueryClient();
  const [panel, setPanel] = useState<Panel>("none");
  const [error, setError] = useState<string | null>(null);
  // One key per intended change: a retry of the same click must not count twice.
  const pendingKey = useRef<{ delta: number; key: string } | null>(null);
  const free = copy.quantity - copy.reservedQuantity;

  const write = useLotChangeMutation({
    onMutate: () => setError(null),
    onSuccess: (result) => {
      setPanel("none");
      doneWithUndo(queryClient, result.text, { eventId: result.eventId });
    },
    onError: (e) => setError(copyFailure(e)),
  });

  const adjust = (delta: number) => {
    if (copy.quantity + delta === 0) return setPanel("last");
    if (pendingKey.current?.delta !== delta) pendingKey.current = { delta, key: idempotencyKey() };
    const key = pendingKey.current.key;
    write.mutate(async () => {
      const r = await inventory.adjust(copy.id, delta, key);
      pendingKey.current = null;
      return { eventId: r.eventId, text: m.mycards_done_quantity({ count: String(copy.quantity + delta) }) };
    });
  };

  return (
    <li className="rounded-xl border border-zinc-200 p-4 dark:border-zinc-800">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="min-w-0">
          <p className="font-semibold">{copyDescription(copy)}</p>
          <p className="flex flex-wrap gap-x-3 text-xs text-zinc-600 dark:text-zinc-400">
            {copy.forTrade ? (
              <span className="font-semibold text-emerald-700 dark:text-emerald-300">
                {m.mycards_for_trade_count({ count: String(copy.tradeQuantity) })}
              </span>
            ) : null}
            {copy.reservedQuantity ? <span>{m.mycards_reserved({ count: String(copy.reservedQuantity) })}</span> : null}
            {copy.note ? <span className="break-words">“{copy.note}”</span> : null}
          </p>
        </div>
        {/* biome-ignore lint/a11y/useSemanticElements: a fieldset sizes itself to its content, which this row's layout cannot take */}
        <div className="flex items-center gap-1" role="group" aria-label={m.mycards_quantity()}>
          <Button
            variant="secondary"
            className="px-3"
            aria-label={m.mycards_less()}
            disabled={write.isPending || copy.quantity <= copy.reservedQuantity}
            onClick={() => adjust(-1)}
          >
            −
          </Button>
          <span className="min-w-10 text-center text-lg font-bold tabular-nums" aria-live="polite">
            {copy.quantity}
          </span>
          <Button
            variant="secondary"
            className="px-3"
            aria-label={m.mycards_more()}
            disabled={write.isPending || copy.quantity >= LOT_QUANTITY_MAX}
            onClick={() => adjust(1)}
          >
            +
          </Button>
        </div>
      </div>
      <div className="mt-3 flex flex-wrap gap-2">
        <Button onClick={onSell} disabled={free < 1}>
          {m.mycards_sell()}
        </Button>
        <Button
          variant="secondary"
          busy={write.isPending && panel === "none"}
          onClick={() =>
            write.mutate(async () => {
              const r = await inventory.trade(copy.id, !copy.forTrade);
              return { eventId: r.eventId, text: copy.forTrade ? m.mycards_done_untrade() : m.mycards_done_trade() };
            })
          }
        >
          {copy.forTrade ? m.mycards_untrade() : m.mycards_trade()}
        </Button>
        <Button
          variant="secondary"
          aria-expanded={panel === "edit"}
          onClick={() => setPanel(panel === "edit" ? "none" : "edit")}
        >
          {m.mycards_edit()}
        </Button>
        <Button
          variant="secondary"
          aria-expanded={panel === "dispose"}
          disabled={free < 1}
          onClick={() => setPanel(panel === "dispose" ? "none" : "dispose")}
        >
          {m.mycards_dispose()}
        </Button>
        <Button
          variant="ghost"
          className="text-red-700 dark:text-red-300"
          aria-expanded={panel === "delete"}
          onClick={() => setPanel(panel === "delete" ? "none" : "delete")}
        >
          {m.mycards_delete()}
        </Button>
      </div>
      {error ? (
        <div className="mt-3">
          <ErrorText>{error}</ErrorText>
        </div>
      ) : null}
      {panel === "edit" ? (
        <EditPanel
          copy={copy}
          variants={variants}
          busy={write.isPending}
          onCancel={() => setPanel("none")}
          onSave={(patch) =>
            write.mutate(async () => ({
              eventId: (await inventory.edit(copy.id, patch)).eventId,
              text: m.mycards_done_edit(),
            }))
          }
        />
      ) : null}
      {panel === "dispose" ? (
        <DisposePanel
          copy={copy}
          busy={write.isPending}
          onCancel={() => setPanel("none")}
          onSave={(body) =>
            write.mutate(async () => ({
              eventId: (await inventory.dispose(copy.id, body)).eventId,
              text: m.mycards_done_dispose({ kind: disposalName(body.kind) }),
            }))
          }
        />
      ) : null}
      {panel === "delete" || panel === "last" ? (
        <Confirm
          text={
            panel === "last" ? m.mycards_confirm_last() : m.mycards_confirm_delete({ count: String(copy.quantity) })
          }
          busy={write.isPending}
          onCancel={() => setPanel("none")}
          onConfirm={() =>
            write.mutate(async () => ({
              eventId: (await inventory.remove(copy.id)).eventId,
              text: m.mycards_done_delete(),
            }))
          }
        />
      ) : null}
    </li>
  );
}

function Confirm({
  text,
  busy,
  onCancel,
  onConfirm,
}: {
  text: string;
  busy: boolean;
  onCancel: () => void;
  onConfirm: () => void;
}) {
  return (
    <div
      role="alertdialog"
      aria-label={text}
      className="mt-3 flex flex-wrap items-center gap-3 rounded-lg bg-red-50 p-3 text-sm text-red-900 dark:bg-red-950 dark:text-red-100"
    >
      <p className="flex-1 basis-48">{text}</p>
      <Button variant="secondary" onClick={onCancel}>
        {m.mycards_cancel()}
      </Button>
      <Button variant="danger" busy={busy} onClick={onConfirm}>
        {m.mycards_delete()}
      </Button>
    </div>
  );
}

function EditPanel({
  copy,
  variants,
  busy,
  onCancel,
  onSave,
}: {
  copy: Copy;
  variants: string[];
  busy: boolean;
  onCancel: () => void;
  onSave: (patch: EditCopyBody) => void;
}) {
  const currency = useOwnCurrency();
  const { data: meta } = useQuery(metaQueryOptions);
  const currencies = currencyPickerOrder(meta?.edition ?? "ph", currency, CURRENCIES);
  const [draft, setDraft] = useState(() => copyDraftOf(copy, currency));
  const [errors, setErrors] = useState<CopyDraftErrors>({});
  const fixable = Object.keys(errors).length > 0;
  return (
    <form
      noValidate
      className="mt-3 flex flex-col gap-3 rounded-lg bg-zinc-50 p-3 dark:bg-zinc-800/50"
      onSubmit={(e) => {
        e.preventDefault();
        const result = editCopyRequest(copy, draft);
        if ("errors" in result) return setErrors(result.errors);
        onSave(result.body);
      }}
    >
      <CopyFields
        idPrefix={`edit-${copy.id}`}
        draft={draft}
        errors={errors}
        onChange={(field, value) => {
          setDraft((d) => ({ ...d, [field]: value }));
          setErrors((e) => ({ ...e, [field]: undefined }));
        }}
        variants={variants}
        sealed={copy.sealedCondition !== null}
        currencies={currencies}
        withQuantity={false}
      />
      {fixable ? <ErrorText>{m.copy_fix_fields()}</ErrorText> : null}
      <div className="flex flex-wrap justify-end gap-2">
        <Button type="button" variant="secondary" onClick={onCancel}>
          {m.mycards_cancel()}
        </Button>
        <Button type="submit" busy={busy}>
          {m.mycards_save()}
        </Button>
      </div>
    </form>
  );
}

function DisposePanel({
  copy,
  busy,
  onCancel,
  onSave,
}: {
  copy: Copy;
  busy: boolean;
  onCancel: () => void;
  onSave: (body: { kind: string; quantity: number; price: number | null; currency: string | null }) => void;
}) {
  const currency = useOwnCurrency();
  const free = copy.quantity - copy.reservedQuantity;
  const [kind, setKind] = useState<string>("sold");
  const [quantity, setQuantity] = useState(1);
  const [price, setPrice] = useState("");
  const [error, setError] = useState<string | null>(null);
  const base = `dispose-${copy.id}`;
  const priced = kind === "sold" || kind === "traded";
  return (
    <form
      className="mt-3 flex flex-col gap-3 rounded-lg bg-zinc-50 p-3 dark:bg-zinc-800/50"
      onSubmit={(e) => {
        e.preventDefault();
        const text = price.trim().replace(",", ".");
        const value = text === "" ? null : Number(text);
        if (value !== null && (!Number.isFinite(value) || value < 0 || value > PRICE_MAX))
          return setError(m.mycards_error_price());
        if (!Number.isInteger(quantity) || quantity < 1 || quantity > free)
          return setError(m.mycards_error_dispose_quantity({ count: String(free) }));
        setError(null);
        onSave({ kind, quantity, price: priced ? value : null, currency: priced && value !== null ? currency : null });
      }}
    >
      <div className="grid gap-3 sm:grid-cols-3">
        <Labeled htmlFor={`${base}-kind`} label={m.mycards_dispose_kind()}>
          <select id={`${base}-kind`} value={kind} onChange={(e) => setKind(e.target.value)} className={inputClass}>
            {DISPOSAL_KINDS.map((k) => (
              <option key={k} value={k}>
                {disposalName(k)}
              </option>
            ))}
          </select>
        </Labeled>
        <Labeled htmlFor={`${base}-quantity`} label={m.mycards_quantity()}>
          <input
            id={`${base}-quantity`}
            type="number"
            min={1}
            max={free}
            value={quantity}
            onChange={(e) => setQuantity(Number(e.target.value))}
            className={inputClass}
          />
        </Labeled>
        {priced ? (
          <Labeled htmlFor={`${base}-price`} label={m.mycards_dispose_price({ currency })}>
            <input
              id={`${base}-price`}
              inputMode="decimal"
              value={price}
              onChange={(e) => setPrice(e.target.value)}
              className={inputClass}
            />
          </Labeled>
        ) : null}
      </div>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.mycards_dispose_hint()}</p>
      <div className="flex flex-wrap justify-end gap-2">
        <Button type="button" variant="secondary" onClick={onCancel}>
          {m.mycards_cancel()}
        </Button>
        <Button type="submit" variant="danger" busy={busy}>
          {m.mycards_dispose_confirm()}
        </Button>
      </div>
    </form>
  );
}

function SellPanel({ card, copy, onCancel }: { card: OwnedCard; copy: Copy; onCancel: () => void }) {
  const navigate = useNavigate();
  const currency = useOwnCurrency();
  const free = copy.quantity - copy.reservedQuantity;
  const [draft, setDraft] = useState(() => emptyDraft(currency, card.item.name.slice(0, OFFER_TITLE_MAX_LENGTH)));
  const [quantity, setQuantity] = useState(1);
  const [errors, setErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState<string | null>(null);
  const create = useSellCopiesMutation({
    onSuccess: async (offer) => {
      toast(m.offer_created());
      await navigate({ to: "/board/offers/$offerId", params: { offerId: offer.id } });
    },
    onError: (error) => {
      const fields = serverErrors(error);
      setErrors(fields ?? {});
      setFormError(fields ? m.offer_error_fix() : offerFailure(error));
    },
  });
  const submit = () => {
    const checked = checkOffer("single", draft, [{ copyId: copy.id, quantity }]);
    setFormError(checked.errors ? m.offer_error_fix() : null);
    setErrors(checked.errors ?? {});
    if (checked.body) create.mutate(checked.body);
  };
  return (
    <OfferFields
      idPrefix="sell"
      draft={draft}
      onChange={setDraft}
      errors={errors}
      formError={formError}
      busy={create.isPending}
      submitLabel={m.offer_submit()}
      onCancel={onCancel}
      onSubmit={submit}
    >
      <div className="flex flex-wrap items-end gap-4 rounded-lg bg-zinc-50 p-3 text-sm dark:bg-zinc-800/50">
        <p className="min-w-0 flex-1 basis-48">
          <span className="font-semibold">{copyDescription(copy)}</span>
          <br />
          <span className="text-zinc-600 dark:text-zinc-400">{m.mycards_free({ count: String(free) })}</span>
        </p>
        <div className="flex flex-col gap-1">
          <label htmlFor="sell-quantity" className="font-medium">
            {m.offer_field_quantity()}
          </label>
          <input
            id="sell-quantity"
            type="number"
            min={1}
            max={Math.min(free, OFFER_LINE_QUANTITY_MAX)}
            value={quantity}
            onChange={(e) => setQuantity(Number(e.target.value))}
            className={`${inputClass.replace("w-full ", "")} w-24`}
            aria-invalid={errors["lines.0"] ? true : undefined}
            aria-describedby={errors["lines.0"] ? "sell-quantity-error" : undefined}
          />
        </div>
        {errors["lines.0"] || errors.lines ? (
          <p id="sell-quantity-error" className="basis-full text-sm text-red-600 dark:text-red-400">
            {errors["lines.0"] ?? errors.lines}
          </p>
        ) : null}
      </div>
      <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.offer_each_hint()}</p>
    </OfferFields>
  );
}
