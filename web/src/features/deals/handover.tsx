// The meetup handover: the buyer shows a short-lived QR (and its six digits), the seller
// confirms it by typing the code, then the buyer checks the card and confirms receipt.
import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { m } from "@/paraglide/messages.js";
import { type Deal, dealQueryOptions, fetchHandoverCode, type HandoverCode } from "./api";
import { DialogButtons } from "./dialog-parts";
import { RatingDialog } from "./talk-dialogs";
import { counterpartName, dealErrorText } from "./texts";
import { clock, codeDigits } from "./timeline";
import { useStep } from "./use-step";

// A code is renewed when this little of it is left; the deal is polled this often meanwhile.
const RENEW_AT_MS = 20_000;
const POLL_MS = 3_000;

/** The deal as it is now, read again every few seconds while a handover dialog is open. */
function useLiveDeal(deal: Deal): Deal {
  const live = useQuery({
    ...dealQueryOptions(deal.id),
    refetchInterval: (q) => (q.state.data?.deal.status === "completed" ? false : POLL_MS),
  });
  return live.data?.deal ?? deal;
}

function DoneView({ deal, onClose }: { deal: Deal; onClose: () => void }) {
  const [rating, setRating] = useState(false);
  if (rating) return <RatingDialog deal={deal} onClose={onClose} />;
  return (
    <Modal
      open
      title={m.deals_qr_complete_title()}
      description={m.deals_qr_complete_text({ name: counterpartName(deal) })}
      onClose={onClose}
    >
      <div className="flex justify-end gap-2">
        <Button variant="ghost" onClick={onClose}>
          {m.deals_close()}
        </Button>
        {deal.actions.includes("rate") ? <Button onClick={() => setRating(true)}>{m.deals_act_rate()}</Button> : null}
      </div>
    </Modal>
  );
}

export function ShowQrDialog({ deal: initial, onClose }: { deal: Deal; onClose: () => void }) {
  const deal = useLiveDeal(initial);
  const [code, setCode] = useState<HandoverCode | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [now, setNow] = useState(Date.now());
  const renewedFor = useRef<string | null>(null);
  const make = () => {
    setError(null);
    fetchHandoverCode(deal.id)
      .then(setCode)
      .catch((err) => setError(dealErrorText(err)));
  };
  // biome-ignore lint/correctness/useExhaustiveDependencies: one code when the dialog opens
  useEffect(make, []);
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 250);
    return () => clearInterval(timer);
  }, []);
  const expiresAt = code ? new Date(code.expiresAt).getTime() : 0;
  const left = expiresAt - now;
  // Renewed once per expiry time, shortly before the code runs out.
  useEffect(() => {
    if (!code || left > RENEW_AT_MS || left <= 0) return;
    const key = String(code.expiresAt);
    if (renewedFor.current === key) return;
    renewedFor.current = key;
    fetchHandoverCode(deal.id).then(setCode, () => {});
  }, [code, left, deal.id]);
  const step = useStep(deal);

  if (deal.status === "completed") return <DoneView deal={deal} onClose={onClose} />;
  if (deal.meetupInfo?.qr.awaitingBuyer)
    return (
      <Modal open title={m.deals_qr_check_title()} onClose={onClose}>
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <div className="flex justify-end">
          <Button busy={step.busy} onClick={() => step.send({ path: ["met"] })}>
            {m.deals_act_met_qr()}
          </Button>
        </div>
      </Modal>
    );
  const expired = !!code && left <= 0;
  const share = code ? Math.max(0, Math.min(1, left / code.ttlMs)) : 0;
  return (
    <Modal open title={m.deals_qr_title()} onClose={onClose}>
      <div className="flex flex-col items-center gap-3 text-center">
        {error ? <ErrorText>{error}</ErrorText> : null}
        {code ? (
          <>
            <div className="relative rounded-xl bg-white p-3">
              <img
                src={code.qr}
                alt={m.deals_qr_title()}
                width={208}
                height={208}
                className={`size-52 [image-rendering:pixelated] ${expired ? "blur-sm" : ""}`}
              />
              {expired ? (
                <p className="absolute inset-0 flex items-center justify-center p-4 font-semibold text-zinc-900">
                  {m.deals_qr_expired()}
                </p>
              ) : null}
            </div>
            <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.deals_qr_or_code()}</p>
            <p className="font-mono text-3xl font-bold tracking-widest" data-testid="handover-code">
              {code.code.slice(0, 3)} {code.code.slice(3)}
            </p>
            <div className="flex items-center gap-2 text-sm" aria-live="polite">
              <svg viewBox="0 0 36 36" className="size-6 -rotate-90" aria-hidden="true">
                <circle
                  cx="18"
                  cy="18"
                  r="15"
                  fill="none"
                  className="stroke-zinc-200 dark:stroke-zinc-700"
                  strokeWidth="4"
                />
                <circle
                  cx="18"
                  cy="18"
                  r="15"
                  fill="none"
                  className="stroke-amber-500"
                  strokeWidth="4"
                  strokeDasharray={`${share * 94.25} 94.25`}
                />
              </svg>
              {expired ? null : m.deals_qr_valid_for({ time: clock(left) })}
            </div>
          </>
        ) : error ? null : (
          <Spinner label={m.deals_qr_title()} />
        )}
        <Button variant={expired ? "primary" : "secondary"} onClick={make}>
          {expired ? m.deals_qr_make_new() : m.deals_qr_new()}
        </Button>
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.deals_qr_renews()}</p>
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.deals_qr_no_photos()}</p>
      </div>
    </Modal>
  );
}

export function EnterCodeDialog({ deal: initial, onClose }: { deal: Deal; onClose: () => void }) {
  const deal = useLiveDeal(initial);
  const [digits, setDigits] = useState("");
  const [handedOver, setHandedOver] = useState(false);
  const step = useStep(deal, () => setHandedOver(true));
  const name = counterpartName(deal);
  if (deal.status === "completed") return <DoneView deal={deal} onClose={onClose} />;
  if (handedOver || deal.meetupInfo?.qr.awaitingBuyer)
    return (
      <Modal
        open
        title={m.deals_handed_over_title()}
        description={m.deals_handed_over_text({ name })}
        onClose={onClose}
      >
        <div className="flex justify-center">
          <Spinner />
        </div>
      </Modal>
    );
  return (
    <Modal open title={m.deals_code_title()} description={m.deals_code_text({ name })} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (digits.length === 6) step.send({ path: ["qr", "code"], body: { code: digits } });
        }}
      >
        <input
          aria-label={m.deals_code_title()}
          inputMode="numeric"
          autoComplete="one-time-code"
          value={digits}
          onChange={(e) => setDigits(codeDigits(e.target.value))}
          className="w-full rounded-lg border border-zinc-300 bg-white px-3 py-3 text-center font-mono text-3xl tracking-[0.5em] dark:border-zinc-700 dark:bg-zinc-900"
        />
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons
          label={m.deals_code_confirm()}
          busy={step.busy}
          disabled={digits.length !== 6}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}
