// Trades proposed inside a conversation: the proposal as it shows in the thread, with the
// answers each side may give, and the dialog that proposes one from either member's offers.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { sessionQueryOptions } from "@/features/session";
import { formatMoney } from "@/lib/money";
import { m } from "@/paraglide/messages.js";
import { DEAL_DELIVERY_MODES } from "@quorvel/domain";
import {
  type Offer,
  conversationProposalsQueryOptions,
  proposalCandidatesQueryOptions,
  useProposeTradeMutation,
} from "./api";
import { DialogActions } from "./components";
import { boardErrorText } from "./format";
import { NoteField, ProposalCard, TermsFields, parsePrice, selectClass } from "./requests";

/** A proposal message of the thread; a proposal newer than the cached list reads it again. */
export function ProposalInThread({ conversationId, proposalId }: { conversationId: string; proposalId: string }) {
  const query = useQuery(conversationProposalsQueryOptions(conversationId));
  const proposal = query.data?.find((p) => p.id === proposalId);
  const missing = query.isSuccess && !proposal && !query.isFetching;
  // biome-ignore lint/correctness/useExhaustiveDependencies: read once more when a new proposal arrives before the list knows it
  useEffect(() => {
    if (missing) void query.refetch();
  }, [missing, proposalId]);
  if (query.isError) return <ErrorText>{m.chat_trade_error()}</ErrorText>;
  if (!proposal) return <Spinner label={m.chat_trade_loading()} />;
  return (
    <ul className="w-full min-w-[16rem] text-left">
      <ProposalCard proposal={proposal} />
    </ul>
  );
}

export function ProposeTradeButton({ conversationId }: { conversationId: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <Button variant="secondary" className="px-3 py-1.5" onClick={() => setOpen(true)}>
        {m.chat_trade_propose()}
      </Button>
      {open ? <ProposeTradeDialog conversationId={conversationId} onClose={() => setOpen(false)} /> : null}
    </>
  );
}

type Picked = Record<string, number>;

function ProposeTradeDialog({ conversationId, onClose }: { conversationId: string; onClose: () => void }) {
  const { data: session } = useQuery(sessionQueryOptions);
  const candidates = useQuery(proposalCandidatesQueryOptions(conversationId));
  const [picked, setPicked] = useState<Picked>({});
  const [total, setTotal] = useState("");
  const [delivery, setDelivery] = useState<(typeof DEAL_DELIVERY_MODES)[number]>("meetup");
  const [note, setNote] = useState("");
  const [error, setError] = useState<string | null>(null);
  const propose = useProposeTradeMutation(conversationId, {
    onSuccess: () => {
      toast(m.chat_trade_sent());
      onClose();
    },
    onError: (err) => setError(boardErrorText(err)),
  });
  const myId = session?.me?.user.id;
  const offers = candidates.data ?? [];
  const theirs = offers.filter((o) => o.seller.id !== myId);
  const mine = offers.filter((o) => o.seller.id === myId);
  const chosen = offers.filter((o) => picked[o.id]);
  // A proposal sells one member's cards: picking from the other side starts over.
  const toggle = (offer: Offer) =>
    setPicked((p) => {
      if (p[offer.id]) {
        const { [offer.id]: _gone, ...rest } = p;
        return rest;
      }
      const sameSide = chosen.every((o) => o.seller.id === offer.seller.id);
      return { ...(sameSide ? p : {}), [offer.id]: 1 };
    });
  const currency = chosen[0]?.currency ?? "PHP";
  const listed = chosen.reduce((sum, o) => sum + o.amount * (picked[o.id] ?? 1), 0);
  const price = parsePrice(total);
  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    if (!chosen.length || price === undefined) return;
    setError(null);
    propose.mutate({
      lines: chosen.map((o) => ({ offerId: o.id, quantity: o.kind === "single" ? (picked[o.id] ?? 1) : 1 })),
      ...(price === null ? {} : { proposedTotal: price }),
      ...(note.trim() ? { note: note.trim() } : {}),
      delivery,
    });
  };
  const group = (title: string, list: Offer[]) =>
    list.length ? (
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-sm font-semibold">{title}</legend>
        <ul className="flex flex-col gap-1.5">
          {list.map((offer) => (
            <li key={offer.id} className="flex flex-wrap items-center gap-2 text-sm">
              <label className="flex min-w-0 flex-1 cursor-pointer items-center gap-2">
                <input
                  type="checkbox"
                  checked={!!picked[offer.id]}
                  onChange={() => toggle(offer)}
                  className="accent-amber-500"
                />
                <span className="min-w-0 flex-1 truncate">{offer.title}</span>
                <span className="tabular-nums text-zinc-600 dark:text-zinc-400">
                  {formatMoney(offer.amount, offer.currency)}
                </span>
              </label>
              {picked[offer.id] && offer.kind === "single" && offer.quantity > 1 ? (
                <input
                  type="number"
                  aria-label={m.chat_trade_quantity({ title: offer.title })}
                  min={1}
                  max={offer.quantity}
                  value={picked[offer.id]}
                  onChange={(e) =>
                    setPicked((p) => ({
                      ...p,
                      [offer.id]: Math.min(offer.quantity, Math.max(1, Math.floor(Number(e.target.value) || 1))),
                    }))
                  }
                  className={`${selectClass} w-20`}
                />
              ) : null}
            </li>
          ))}
        </ul>
      </fieldset>
    ) : null;

  return (
    <Modal open title={m.chat_trade_propose()} description={m.chat_trade_text()} onClose={onClose}>
      <form onSubmit={submit} className="flex flex-col gap-4">
        {candidates.isPending ? <Spinner label={m.chat_trade_loading()} /> : null}
        {candidates.isError ? <ErrorText>{m.chat_trade_error()}</ErrorText> : null}
        {candidates.isSuccess && !offers.length ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.chat_trade_none()}</p>
        ) : null}
        {group(m.chat_trade_theirs(), theirs)}
        {group(m.chat_trade_mine(), mine)}
        {chosen.length ? (
          <>
            <TermsFields
              idPrefix="trade"
              currency={currency}
              listed={listed}
              total={total}
              onTotal={setTotal}
              delivery={delivery}
              deliveries={DEAL_DELIVERY_MODES}
              onDelivery={setDelivery}
            />
            <NoteField value={note} onChange={setNote} />
          </>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <DialogActions
          label={m.chat_trade_send()}
          busy={propose.isPending}
          disabled={!chosen.length || price === undefined}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
