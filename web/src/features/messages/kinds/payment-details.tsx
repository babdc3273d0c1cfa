// A payment message: the sender's payment method, with the account number ready to copy.
import type { PaymentQr } from "@quorvel/domain";
import { Button } from "@/components/ui";
import { copyText } from "@/lib/copy-text";
import { m } from "@/paraglide/messages.js";

export function PaymentDetails({ payment }: { payment: PaymentQr }) {
  const copy = async () => {
    if (payment.account)
      await copyText(payment.account, { done: m.chat_payment_copied(), failed: m.chat_payment_copy_failed() });
  };
  return (
    <div className="mt-1 flex min-w-48 flex-col gap-1 rounded-xl border border-zinc-300 bg-white/70 p-3 text-zinc-900 dark:border-zinc-600 dark:bg-zinc-900/60 dark:text-zinc-50">
      <p className="text-xs font-semibold uppercase tracking-wide text-zinc-500 dark:text-zinc-400">
        {m.chat_payment_title()}
      </p>
      <p className="font-semibold">{payment.label ?? payment.type.replace(/_/g, " ")}</p>
      {payment.accountName ? <p className="text-sm">{payment.accountName}</p> : null}
      {payment.account ? (
        <div className="flex items-center gap-2">
          <code className="text-sm tabular-nums">{payment.account}</code>
          <Button variant="ghost" className="px-2 py-0.5 text-xs" onClick={() => void copy()}>
            {m.chat_payment_copy()}
          </Button>
        </div>
      ) : null}
    </div>
  );
}
