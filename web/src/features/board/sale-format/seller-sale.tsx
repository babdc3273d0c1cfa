// The seller's view of a sale: every claim and bid with who made it, marking an unpaid win,
// and the note shown to buyers.
import { useQuery } from "@tanstack/react-query";
import { useId, useState } from "react";
import { Button, ErrorText } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { personName } from "../format";
import { sellerSaleQueryOptions, useSellerSaleMutation } from "../api";
import { moneyIn, timeText, useNow } from "./clock";
import { saleErrorText } from "./errors";

/** The longest note for buyers. */
export const CLAIM_PROMPT_MAX_LENGTH = 300;

const STATUS_TEXTS: Record<string, () => string> = {
  active: m.sale_claim_status_active,
  queued: m.sale_claim_status_queued,
  turn: m.sale_claim_status_turn,
  won: m.sale_claim_status_won,
  outbid: m.sale_claim_status_outbid,
  lost: m.sale_claim_status_lost,
  passed: m.sale_claim_status_passed,
  withdrawn: m.sale_claim_status_withdrawn,
  no_payment: m.sale_claim_status_no_payment,
  cancelled: m.sale_claim_status_cancelled,
};

export function SellerSale({ offerId }: { offerId: string }) {
  const query = useQuery(sellerSaleQueryOptions(offerId));
  const now = useNow(true, 30_000);
  const [error, setError] = useState<string | null>(null);
  const [prompt, setPrompt] = useState<string | null>(null);
  const id = useId();
  const money = moneyIn(query.data?.sale.currency ?? "PHP");
  const mutation = useSellerSaleMutation(offerId, {
    onMutate: () => setError(null),
    onSuccess: (_a, action) => toast(action.kind === "no-payment" ? m.sale_marked_no_payment() : m.sale_prompt_saved()),
    onError: (e) => setError(saleErrorText(e, money)),
  });
  if (!query.data) return null;
  const { sale, claims } = query.data;
  const note = prompt ?? sale.claimPrompt ?? "";
  return (
    <section aria-labelledby={`${id}-claims`} className="flex flex-col gap-3">
      <h2 id={`${id}-claims`} className="text-lg font-semibold">
        {m.sale_seller_claims()}
      </h2>
      {claims.length ? (
        <ul className="flex flex-col divide-y divide-zinc-200 text-sm dark:divide-zinc-800">
          {claims.map((c) => {
            const due = c.status === "won" && c.payBy !== null && new Date(c.payBy).getTime() <= now;
            return (
              <li key={c.id} className="flex flex-wrap items-center justify-between gap-2 py-2">
                <span>
                  <span className="font-semibold">{personName(c.user)}</span> · {money(c.amountMinor)}
                  {c.quantity > 1 ? ` · ×${c.quantity}` : ""}
                </span>
                <span className="flex items-center gap-2">
                  <span className="text-xs text-zinc-600 dark:text-zinc-400">
                    {(STATUS_TEXTS[c.status] ?? (() => c.status))()}
                    {c.status === "won" && c.payBy ? ` · ${timeText(c.payBy)}` : ""}
                  </span>
                  {due ? (
                    <Button
                      variant="secondary"
                      busy={mutation.isPending}
                      onClick={() => mutation.mutate({ kind: "no-payment", claimId: c.id })}
                    >
                      {m.sale_seller_no_payment()}
                    </Button>
                  ) : null}
                </span>
              </li>
            );
          })}
        </ul>
      ) : (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.sale_seller_no_claims()}</p>
      )}
      <form
        className="flex flex-col gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          mutation.mutate({ kind: "claim-prompt", value: note.trim() || null });
        }}
      >
        <label htmlFor={`${id}-prompt`} className="text-sm font-medium">
          {m.sale_prompt_label()}
        </label>
        <textarea
          id={`${id}-prompt`}
          rows={2}
          maxLength={CLAIM_PROMPT_MAX_LENGTH}
          value={note}
          onChange={(e) => setPrompt(e.target.value)}
          aria-describedby={`${id}-prompt-hint`}
          className="w-full rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm dark:border-zinc-700 dark:bg-zinc-900"
        />
        <p id={`${id}-prompt-hint`} className="text-xs text-zinc-600 dark:text-zinc-400">
          {m.sale_prompt_hint()}
        </p>
        <Button type="submit" variant="secondary" className="self-start" busy={mutation.isPending}>
          {m.sale_prompt_save()}
        </Button>
      </form>
      {error ? <ErrorText>{error}</ErrorText> : null}
    </section>
  );
}
