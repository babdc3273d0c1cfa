// Deal requests: the buyer's request dialog, and the requests of an offer or of the user with
// the answers each side may give (accept, counter, decline; edit, withdraw).
import { useState } from "react";
import { useNavigate } from "@tanstack/react-router";
import { Button, ErrorText, Field } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { LabeledSelect } from "@/components/ui/select-field";
import { toast } from "@/components/ui/toast";
import { useOpenConversationMutation } from "@/features/messages/api";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import type { DEAL_DELIVERY_MODES, DealRequestPatch } from "@quorvel/domain";
import {
  type Offer,
  type Proposal,
  type ProposalAction,
  useBasketMutation,
  useProposalActionMutation,
  useRequestDealMutation,
} from "./api";
import { DialogActions } from "./components";
import { boardErrorText, deliveryName, personName } from "./format";

export const selectClass =
  "rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900";

/** The buyer's buttons on an open offer: talk to the seller first, or ask for the deal. */
export function BuyerActions({ offer }: { offer: Offer }) {
  const navigate = useNavigate();
  const [requesting, setRequesting] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const contact = useOpenConversationMutation({
    onSuccess: (opened) =>
      void navigate({ to: "/messages/$conversationId", params: { conversationId: opened.conversation.id } }),
  });
  const basket = useBasketMutation({
    onSuccess: () => toast(m.board_basket_added()),
    onError: (err) => setError(boardErrorText(err)),
  });
  const username = offer.seller.username;
  return (
    <div className="flex flex-col gap-2">
      {offer.status === "active" ? (
        <>
          <Button onClick={() => setRequesting(true)}>{m.board_request()}</Button>
          <Button
            variant="secondary"
            busy={basket.isPending}
            onClick={() => {
              setError(null);
              basket.mutate({ kind: "add", offerId: offer.id, quantity: 1 });
            }}
          >
            {m.board_basket_add()}
          </Button>
        </>
      ) : null}
      {username ? (
        <Button
          variant="secondary"
          busy={contact.isPending}
          onClick={() => {
            setError(null);
            contact.mutate(username, { onError: (err) => setError(boardErrorText(err)) });
          }}
        >
          {m.board_contact()}
        </Button>
      ) : null}
      {error ? <ErrorText>{error}</ErrorText> : null}
      {requesting ? <RequestDealDialog offer={offer} onClose={() => setRequesting(false)} /> : null}
    </div>
  );
}

const deliveries = (offer: Offer): Array<"meetup" | "shipping"> =>
  offer.delivery === "both" ? ["meetup", "shipping"] : [offer.delivery];

/** A price typed by the user: empty means none, anything else must be a number of at least 0. */
export function parsePrice(text: string): number | null | undefined {
  if (!text.trim()) return null;
  const value = Number(text);
  return Number.isFinite(value) && value >= 0 ? Math.round(value * 100) / 100 : undefined;
}

function RequestDealDialog({ offer, onClose }: { offer: Offer; onClose: () => void }) {
  const single = offer.kind === "single";
  const [quantity, setQuantity] = useState(1);
  const [total, setTotal] = useState("");
  const [delivery, setDelivery] = useState(deliveries(offer)[0]);
  const [note, setNote] = useState("");
  const [error, setError] = useState<string | null>(null);
  const request = useRequestDealMutation(offer.id, {
    onSuccess: () => {
      toast(m.board_request_sent());
      onClose();
    },
    onError: (err) => setError(boardErrorText(err)),
  });
  const listed = single ? offer.amount * quantity : offer.amount;
  const price = parsePrice(total);
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    if (price === undefined) return;
    setError(null);
    request.mutate({
      lines: [{ offerId: offer.id, quantity: single ? quantity : 1 }],
      ...(price === null ? {} : { proposedTotal: price }),
      ...(note.trim() ? { note: note.trim() } : {}),
      delivery,
    });
  };
  return (
    <Modal open title={m.board_request()} description={offer.title} onClose={onClose}>
      <form onSubmit={submit} className="flex flex-col gap-3">
        {single && offer.quantity > 1 ? (
          <Field
            id="request-quantity"
            label={m.board_request_quantity()}
            type="number"
            min={1}
            max={offer.quantity}
            value={quantity}
            onChange={(e) =>
              setQuantity(Math.min(offer.quantity, Math.max(1, Math.floor(Number(e.target.value) || 1))))
            }
          />
        ) : null}
        <TermsFields
          idPrefix="request"
          currency={offer.currency}
          listed={listed}
          total={total}
          onTotal={setTotal}
          delivery={delivery}
          deliveries={deliveries(offer)}
          onDelivery={setDelivery}
        />
        <NoteField value={note} onChange={setNote} />
        {error ? <ErrorText>{error}</ErrorText> : null}
        <DialogActions
          label={m.board_request_send()}
          busy={request.isPending}
          disabled={price === undefined}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}

type DeliveryMode = (typeof DEAL_DELIVERY_MODES)[number];

/** The price for everything (empty: the listed total) and how the cards change hands. */
export function TermsFields({
  idPrefix,
  currency,
  listed,
  total,
  onTotal,
  delivery,
  deliveries,
  onDelivery,
}: {
  idPrefix: string;
  currency: string;
  listed: number;
  total: string;
  onTotal: (v: string) => void;
  delivery: DeliveryMode;
  deliveries: readonly DeliveryMode[];
  onDelivery: (v: DeliveryMode) => void;
}) {
  return (
    <>
      <Field
        id={`${idPrefix}-total`}
        label={m.board_request_total({ currency })}
        type="number"
        inputMode="decimal"
        min="0"
        step="0.01"
        value={total}
        error={parsePrice(total) === undefined ? m.board_err_generic() : null}
        hint={m.board_request_total_hint({ amount: formatMoney(listed, currency) })}
        onChange={(e) => onTotal(e.target.value)}
      />
      <LabeledSelect
        id={`${idPrefix}-delivery`}
        label={m.board_request_delivery()}
        value={delivery}
        onChange={(v) => onDelivery(v as DeliveryMode)}
        className="flex flex-col gap-1"
        selectClassName={selectClass}
      >
        {deliveries.map((d) => (
          <option key={d} value={d}>
            {deliveryName(d)}
          </option>
        ))}
      </LabeledSelect>
    </>
  );
}

export function NoteField({ value, onChange }: { value: string; onChange: (v: string) => void }) {
  return (
    <label className="flex flex-col gap-1 text-sm font-medium">
      {m.board_request_note()}
      <textarea
        value={value}
        maxLength={300}
        rows={3}
        onChange={(e) => onChange(e.target.value)}
        className="rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm font-normal dark:border-zinc-700 dark:bg-zinc-900"
      />
    </label>
  );
}

const STATUS_TEXTS: Record<string, () => string> = {
  accepted: m.board_prop_accepted,
  declined: m.board_prop_declined,
  countered: m.board_prop_countered,
  expired: m.board_prop_expired,
  withdrawn: m.board_prop_withdrawn,
  superseded: m.board_prop_superseded,
};

const DONE_TEXTS: Record<ProposalAction["kind"], () => string> = {
  accept: m.board_prop_done_accept,
  decline: m.board_prop_done_decline,
  withdraw: m.board_prop_done_withdraw,
  counter: m.board_prop_done_counter,
  edit: m.board_prop_done_edit,
};

/** A list of requests, newest first, or the text for none. */
export function ProposalList({ proposals, empty }: { proposals: Proposal[]; empty: string }) {
  if (!proposals.length) return <p className="text-sm text-zinc-600 dark:text-zinc-400">{empty}</p>;
  return (
    <ul className="flex flex-col gap-3">
      {proposals.map((p) => (
        <ProposalCard key={p.id} proposal={p} />
      ))}
    </ul>
  );
}

export function ProposalCard({ proposal }: { proposal: Proposal }) {
  const [revising, setRevising] = useState<"counter" | "edit" | null>(null);
  const [error, setError] = useState<string | null>(null);
  const navigate = useNavigate();
  const action = useProposalActionMutation(proposal, {
    onSuccess: (answer, done) => {
      setRevising(null);
      setError(null);
      // An accepted request became a deal; the notice leads to it.
      const dealId = "deal" in answer ? answer.deal.id : null;
      toast(
        DONE_TEXTS[done.kind](),
        "info",
        dealId
          ? { label: m.deals_open_deal(), run: () => void navigate({ to: "/board/deals/$dealId", params: { dealId } }) }
          : undefined,
      );
    },
    onError: (err) => setError(boardErrorText(err)),
  });
  const run = (next: ProposalAction) => {
    setError(null);
    action.mutate(next);
  };
  const mine = proposal.from === "me";
  const counterpart = personName(proposal.counterpart);
  const open = proposal.status === "open";
  const status = open
    ? mine
      ? m.board_prop_open_me({ name: counterpart })
      : m.board_prop_open_them()
    : (STATUS_TEXTS[proposal.status] ?? (() => proposal.status))();
  const busy = (kind: ProposalAction["kind"]) => action.isPending && action.variables?.kind === kind;

  return (
    <li
      data-testid="proposal"
      className="flex flex-col gap-2 rounded-xl border border-zinc-200 bg-white p-4 text-sm dark:border-zinc-800 dark:bg-zinc-900"
    >
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="font-semibold">
          {mine ? m.board_prop_to({ name: counterpart }) : m.board_prop_from({ name: counterpart })}
        </span>
        <span className="rounded-full bg-zinc-100 px-2 py-0.5 text-xs font-semibold dark:bg-zinc-800">{status}</span>
      </div>
      <ul className="text-zinc-700 dark:text-zinc-300">
        {proposal.lines.map((line) => (
          <li key={line.offerId}>
            {line.quantity > 1 ? `${line.quantity} × ` : ""}
            {line.title}
          </li>
        ))}
      </ul>
      <p className="tabular-nums">
        <span className="font-semibold">
          {m.board_prop_total({ amount: formatMoney(proposal.total, proposal.currency) })}
        </span>
        {proposal.total !== proposal.listTotal ? (
          <span className="text-zinc-600 dark:text-zinc-400">
            {" "}
            ({m.board_prop_listed({ amount: formatMoney(proposal.listTotal, proposal.currency) })})
          </span>
        ) : null}
        {" · "}
        {deliveryName(proposal.delivery)}
      </p>
      {proposal.note ? <p className="whitespace-pre-line break-words italic">{proposal.note}</p> : null}
      {open ? (
        <div className="flex flex-wrap gap-2">
          {mine ? (
            <>
              {proposal.kind === "request" && proposal.parentId === null ? (
                <Button variant="secondary" onClick={() => setRevising("edit")}>
                  {m.board_prop_edit()}
                </Button>
              ) : null}
              <Button variant="ghost" busy={busy("withdraw")} onClick={() => run({ kind: "withdraw" })}>
                {m.board_prop_withdraw()}
              </Button>
            </>
          ) : (
            <>
              <Button busy={busy("accept")} onClick={() => run({ kind: "accept" })}>
                {m.board_prop_accept()}
              </Button>
              <Button variant="secondary" onClick={() => setRevising("counter")}>
                {m.board_prop_counter()}
              </Button>
              <Button variant="ghost" busy={busy("decline")} onClick={() => run({ kind: "decline" })}>
                {m.board_prop_decline()}
              </Button>
            </>
          )}
        </div>
      ) : null}
      {error && !revising ? <ErrorText>{error}</ErrorText> : null}
      {revising ? (
        <ReviseDialog
          proposal={proposal}
          kind={revising}
          busy={action.isPending}
          error={error}
          onClose={() => setRevising(null)}
          onSubmit={(patch) => run({ kind: revising, patch })}
        />
      ) : null}
    </li>
  );
}

/** A counter (by the recipient) or an edit (by the sender): a new price, delivery or note. */
function ReviseDialog({
  proposal,
  kind,
  busy,
  error,
  onClose,
  onSubmit,
}: {
  proposal: Proposal;
  kind: "counter" | "edit";
  busy: boolean;
  error: string | null;
  onClose: () => void;
  onSubmit: (patch: DealRequestPatch) => void;
}) {
  const [total, setTotal] = useState(String(proposal.total));
  const [delivery, setDelivery] = useState(proposal.delivery);
  const [note, setNote] = useState(proposal.note ?? "");
  const price = parsePrice(total);
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    if (price === undefined) return;
    const patch: DealRequestPatch = {};
    if (price !== proposal.total) patch.proposedTotal = price;
    if (delivery !== proposal.delivery) patch.delivery = delivery;
    if (note.trim() !== (proposal.note ?? "")) patch.note = note.trim();
    // The server answers an unchanged proposal with "nothing to change", which the dialog shows.
    onSubmit(Object.keys(patch).length ? patch : { delivery });
  };
  return (
    <Modal open title={kind === "counter" ? m.board_counter_title() : m.board_edit_request_title()} onClose={onClose}>
      <form onSubmit={submit} className="flex flex-col gap-3">
        <Field
          id={`revise-total-${proposal.id}`}
          label={m.board_request_total({ currency: proposal.currency })}
          type="number"
          inputMode="decimal"
          min="0"
          step="0.01"
          value={total}
          hint={m.board_request_total_hint({ amount: formatMoney(proposal.listTotal, proposal.currency) })}
          onChange={(e) => setTotal(e.target.value)}
        />
        <LabeledSelect
          id={`revise-delivery-${proposal.id}`}
          label={m.board_request_delivery()}
          value={delivery}
          onChange={(v) => setDelivery(v as typeof delivery)}
          className="flex flex-col gap-1"
          selectClassName={selectClass}
        >
          <option value="meetup">{deliveryName("meetup")}</option>
          <option value="shipping">{deliveryName("shipping")}</option>
        </LabeledSelect>
        <NoteField value={note} onChange={setNote} />
        {error ? <ErrorText>{error}</ErrorText> : null}
        <DialogActions
          label={kind === "counter" ? m.board_prop_counter() : m.board_save()}
          busy={busy}
          disabled={price === undefined}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
