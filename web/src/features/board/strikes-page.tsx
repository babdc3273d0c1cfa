// Strikes: what the user was given a strike for, until when it counts, and the appeal.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { DateTime } from "luxon";
import { Button, EmptyState, ErrorText, PageTitle, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { type Strikes, strikesQueryOptions, useAppealStrikeMutation } from "./api";
import { DialogActions } from "./components";

type Strike = Strikes["items"][number];

const REASONS: Record<string, () => string> = {
  no_show: m.board_strike_no_show,
  deal_cancelled: m.board_strike_cancelled,
};

const day = (at: Date | string) =>
  DateTime.fromJSDate(new Date(at)).setLocale(getLocale()).toLocaleString(DateTime.DATE_MED);

export function StrikesPage() {
  const query = useQuery(strikesQueryOptions);
  return (
    <div className="flex max-w-2xl flex-col gap-4">
      <PageTitle>{m.title_strikes()}</PageTitle>
      <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.board_strikes_intro()}</p>
      {query.isPending ? (
        <Spinner label={m.loading()} />
      ) : query.isError ? (
        <ErrorText>{m.board_strikes_error()}</ErrorText>
      ) : (
        <>
          {query.data.tradingPaused ? (
            <p
              role="alert"
              className="rounded-lg bg-red-50 px-3 py-2 text-sm text-red-900 dark:bg-red-400/10 dark:text-red-100"
            >
              {m.board_strikes_paused({ limit: String(query.data.limit) })}
            </p>
          ) : null}
          {query.data.items.length ? (
            <ul className="flex flex-col gap-3">
              {query.data.items.map((s) => (
                <StrikeRow key={s.id} strike={s} />
              ))}
            </ul>
          ) : (
            <EmptyState title={m.board_strikes_none_title()} text={m.board_strikes_none_text()} />
          )}
        </>
      )}
    </div>
  );
}

function StrikeRow({ strike }: { strike: Strike }) {
  const [appealing, setAppealing] = useState(false);
  const appeal = strike.appeal;
  return (
    <li className="flex flex-col gap-1 rounded-xl border border-zinc-200 bg-white p-4 text-sm dark:border-zinc-800 dark:bg-zinc-900">
      <div className="flex flex-wrap items-center justify-between gap-2">
        <span className="font-semibold">{(REASONS[strike.reason] ?? (() => strike.reason))()}</span>
        <span className="rounded-full bg-zinc-100 px-2 py-0.5 text-xs font-semibold dark:bg-zinc-800">
          {strike.active ? m.board_strike_active({ date: day(strike.expiresAt) }) : m.board_strike_inactive()}
        </span>
      </div>
      <span className="text-zinc-600 dark:text-zinc-400">{m.board_strike_given({ date: day(strike.createdAt) })}</span>
      {appeal ? (
        <p>
          {appeal.decision === "reverse"
            ? m.board_appeal_reversed()
            : appeal.decision === "uphold"
              ? m.board_appeal_upheld()
              : m.board_appeal_pending()}
          {appeal.note ? ` ${appeal.note}` : ""}
        </p>
      ) : strike.active ? (
        <Button variant="secondary" className="self-start" onClick={() => setAppealing(true)}>
          {m.board_appeal()}
        </Button>
      ) : null}
      {appealing ? <AppealDialog strikeId={strike.id} onClose={() => setAppealing(false)} /> : null}
    </li>
  );
}

const APPEAL_ERRORS: Record<string, () => string> = {
  strike_not_active: m.board_err_strike_not_active,
  appeal_exists: m.board_err_appeal_exists,
};

function AppealDialog({ strikeId, onClose }: { strikeId: string; onClose: () => void }) {
  const [text, setText] = useState("");
  const [error, setError] = useState<string | null>(null);
  const send = useAppealStrikeMutation(strikeId, {
    onSuccess: () => {
      toast(m.board_appeal_sent());
      onClose();
    },
    onError: (err) => {
      const code = (err as { code?: string }).code ?? "";
      setError((APPEAL_ERRORS[code] ?? m.board_err_generic)());
    },
  });
  const length = text.trim().length;
  return (
    <Modal open title={m.board_appeal()} description={m.board_appeal_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (length >= 10) send.mutate(text.trim());
        }}
      >
        <label className="flex flex-col gap-1 text-sm font-medium">
          {m.board_appeal_label()}
          <textarea
            value={text}
            minLength={10}
            maxLength={1000}
            rows={5}
            onChange={(e) => setText(e.target.value)}
            className="rounded-lg border border-zinc-300 bg-white px-3 py-2 text-sm font-normal dark:border-zinc-700 dark:bg-zinc-900"
          />
        </label>
        {error ? <ErrorText>{error}</ErrorText> : null}
        <DialogActions label={m.board_appeal_send()} busy={send.isPending} disabled={length < 10} onCancel={onClose} />
      </form>
    </Modal>
  );
}
