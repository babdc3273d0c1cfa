// The sale of an offer page: who may take part, the panel of its format, the buyer's own
// claims (turns, wins to undo), and the live updates of everyone else's claims and bids.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { realtimeConnection, useRealtimeStatus } from "@/features/realtime";
import { m } from "@/paraglide/messages.js";
import { type ClaimAction, type SaleStep, saleQueryOptions, useClaimActionMutation, useSaleStepMutation } from "../api";
import { AuctionPanel } from "./auction-panel";
import { ClaimPreview } from "./claim-preview";
import { moneyIn, timeText, useNow } from "./clock";
import { DsbPanel } from "./dsb-panel";
import { ineligibleText, saleErrorText } from "./errors";
import { MinePanel } from "./mine-panel";
import type { Sale } from "./model";
import type { PanelProps } from "./panel-props";

/** A won claim may be taken back this soon after it was made. */
const UNDO_WINDOW_MS = 60_000;

const ACTION_TEXTS: Record<ClaimAction, () => string> = {
  withdraw: m.sale_taken_back,
  "take-turn": m.sale_turn_taken,
  pass: m.sale_passed,
};

/**
 * Keeps the realtime channel telling this page about the offer while it is open. The
 * connection may start after the page; it resends what is watched whenever it reconnects.
 */
function useWatchOffer(offerId: string) {
  const status = useRealtimeStatus();
  useEffect(() => {
    if (status !== "open") return;
    realtimeConnection()?.watch([offerId]);
    return () => realtimeConnection()?.watch([]);
  }, [offerId, status]);
}

export function SalePanel({ offerId }: { offerId: string }) {
  const query = useQuery(saleQueryOptions(offerId));
  useWatchOffer(offerId);
  if (query.isPending) return <Spinner label={m.loading()} />;
  if (query.isError && !query.data)
    return (
      <div className="flex flex-col items-start gap-2">
        <ErrorText>{m.sale_panel_error()}</ErrorText>
        <Button variant="secondary" onClick={() => query.refetch()}>
          {m.error_retry()}
        </Button>
      </div>
    );
  return <SaleBody sale={query.data} />;
}

function SaleBody({ sale }: { sale: Sale }) {
  const running = sale.phase === "running";
  const now = useNow(running && sale.endsAt !== null);
  const money = moneyIn(sale.currency);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<SaleStep | null>(null);
  const step = useSaleStepMutation(sale.offerId, {
    onMutate: () => setError(null),
    onSuccess: () => setPending(null),
    onError: (e) => {
      setPending(null);
      setError(saleErrorText(e, money));
    },
  });
  const action = useClaimActionMutation(sale.offerId, {
    onMutate: () => setError(null),
    onSuccess: (_answer, { action: done }) => toast(ACTION_TEXTS[done]()),
    onError: (e) => setError(saleErrorText(e, money)),
  });
  const busy = step.isPending || action.isPending;
  const canAct = running && sale.viewer.eligible && !busy;

  const props: PanelProps = {
    sale,
    money,
    now,
    canAct,
    busy,
    onClaim: (body) => setPending({ kind: "claim", body }),
    onBid: (body) => setPending({ kind: "bid", body }),
    onClaimAction: (claimId, act) => action.mutate({ claimId, action: act }),
  };
  const panel =
    sale.format === "mine" ? (
      <MinePanel {...props} />
    ) : sale.format === "dsb" ? (
      <DsbPanel {...props} />
    ) : sale.format === "auction" ? (
      <AuctionPanel {...props} />
    ) : null;
  if (!panel) return null;

  return (
    <div className="flex flex-col gap-3" data-testid="sale-panel">
      {sale.claimPrompt ? (
        <p className="rounded-lg bg-zinc-100 px-3 py-2 text-sm whitespace-pre-line dark:bg-zinc-800">
          {sale.claimPrompt}
        </p>
      ) : null}
      {sale.phase !== "running" && sale.endsAt ? (
        <p className="text-sm font-medium">{m.sale_ended_at({ time: timeText(sale.endsAt) })}</p>
      ) : running && sale.endsAt ? (
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.sale_ends_at({ time: timeText(sale.endsAt) })}</p>
      ) : null}
      {!sale.viewer.eligible && sale.viewer.reason && sale.viewer.reason !== "own_offer" ? (
        <p className="rounded-lg bg-zinc-100 px-3 py-2 text-sm font-medium dark:bg-zinc-800" role="note">
          {ineligibleText(sale.viewer.reason, sale.viewer.reasonDetails)}
        </p>
      ) : null}
      <MyClaims sale={sale} now={now} busy={busy} onAction={props.onClaimAction} />
      {panel}
      <div aria-live="polite">{error ? <ErrorText>{error}</ErrorText> : null}</div>
      {pending ? (
        <ClaimPreview
          sale={sale}
          step={pending}
          now={now}
          money={money}
          busy={step.isPending}
          onClose={() => setPending(null)}
          onConfirm={() => step.mutate(pending)}
        />
      ) : null}
    </div>
  );
}

/** The buyer's wins (with undo while it is allowed) and a turn that came to them. */
function MyClaims({
  sale,
  now,
  busy,
  onAction,
}: {
  sale: Sale;
  now: number;
  busy: boolean;
  onAction: (claimId: string, action: ClaimAction) => void;
}) {
  const claims = sale.viewer.my?.claims ?? [];
  const turn = claims.find((c) => c.status === "turn");
  const wins = claims.filter((c) => c.status === "won");
  return (
    <>
      {turn ? (
        <div
          className="flex flex-col gap-2 rounded-lg bg-amber-50 p-3 text-sm text-amber-950 dark:bg-amber-400/10 dark:text-amber-100"
          role="status"
        >
          <p className="font-semibold">{m.sale_your_turn()}</p>
          {turn.turnUntil ? <p>{m.sale_turn_until({ time: timeText(turn.turnUntil) })}</p> : null}
          <div className="flex gap-2">
            <Button disabled={busy} onClick={() => onAction(turn.id, "take-turn")}>
              {m.sale_take_turn()}
            </Button>
            <Button variant="secondary" disabled={busy} onClick={() => onAction(turn.id, "pass")}>
              {m.sale_pass()}
            </Button>
          </div>
        </div>
      ) : null}
      {wins.map((win) => {
        const undoable = win.kind === "mine" && now - new Date(win.createdAt).getTime() <= UNDO_WINDOW_MS;
        return (
          <div
            key={win.id}
            className="flex flex-wrap items-center justify-between gap-2 rounded-lg bg-emerald-50 p-3 text-sm text-emerald-950 dark:bg-emerald-400/10 dark:text-emerald-100"
            role="status"
          >
            <span className="font-semibold">{m.sale_won({ time: win.payBy ? timeText(win.payBy) : "" })}</span>
            {undoable ? (
              <Button variant="secondary" disabled={busy} onClick={() => onAction(win.id, "withdraw")}>
                {m.sale_undo()}
              </Button>
            ) : null}
          </div>
        );
      })}
    </>
  );
}
