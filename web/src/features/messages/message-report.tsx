// Reporting another member's message to the team, with one of the content report reasons.
import { useState } from "react";
import { CONTENT_REPORT_REASONS } from "@quorvel/domain";
import { Button, ErrorText } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { useReportMessageMutation } from "./media-api";

// "other" needs a note, which this short form does not ask for.
const REASONS = CONTENT_REPORT_REASONS.filter((r) => r !== "other");
const REASON_TEXT: Record<(typeof REASONS)[number], () => string> = {
  spam: m.chat_report_spam,
  scam: m.chat_report_scam,
  misleading_listing: m.chat_report_misleading,
  harassment: m.chat_report_harassment,
  inappropriate: m.chat_report_inappropriate,
  off_platform_payment: m.chat_report_off_platform,
};

export function ReportMessageButton({ messageId }: { messageId: string }) {
  const [open, setOpen] = useState(false);
  const [reason, setReason] = useState<(typeof REASONS)[number]>("spam");
  const [error, setError] = useState<string | null>(null);
  const report = useReportMessageMutation(messageId, {
    onSuccess: () => {
      setOpen(false);
      toast(m.chat_report_sent());
    },
    onError: (e) =>
      setError(
        e instanceof ApiError && e.code === "already_reported" ? m.chat_report_already() : m.chat_error_generic(),
      ),
  });
  return (
    <>
      <button
        type="button"
        className="rounded px-1.5 py-0.5 text-xs text-zinc-600 hover:bg-zinc-100 dark:text-zinc-400 dark:hover:bg-zinc-800"
        onClick={() => {
          setError(null);
          setOpen(true);
        }}
      >
        {m.chat_report()}
      </button>
      <Modal
        open={open}
        title={m.chat_report_title()}
        description={m.chat_report_text()}
        onClose={() => setOpen(false)}
      >
        <form
          className="flex flex-col gap-3"
          onSubmit={(e) => {
            e.preventDefault();
            report.mutate(reason);
          }}
        >
          <fieldset className="flex flex-col gap-1.5">
            <legend className="sr-only">{m.chat_report_reason()}</legend>
            {REASONS.map((r) => (
              <label key={r} className="flex items-center gap-2 text-sm">
                <input type="radio" name="reason" checked={reason === r} onChange={() => setReason(r)} />
                {REASON_TEXT[r]()}
              </label>
            ))}
          </fieldset>
          {error ? <ErrorText>{error}</ErrorText> : null}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="ghost" onClick={() => setOpen(false)}>
              {m.cancel()}
            </Button>
            <Button type="submit" variant="danger" busy={report.isPending}>
              {m.chat_report_send()}
            </Button>
          </div>
        </form>
      </Modal>
    </>
  );
}
