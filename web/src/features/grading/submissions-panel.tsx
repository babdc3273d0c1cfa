// The portfolio's "Submissions" tab: cards at the graders with their state, the form to send
// one, and recording what came back.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import {
  GRADING_COMPANIES,
  GRADING_LIMITS,
  GRADING_REFUSAL_REASONS,
  GRADING_SUBMISSION_STATUSES,
  parseAmount,
} from "@quorvel/domain";
import { Button, Card, ErrorText, Field, PageTitle, RetryError, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { LabeledSelect } from "@/components/ui/select-field";
import { PortfolioTabs } from "@/components/portfolio-tabs";
import { copyDescription, graderName, variantName } from "@/lib/catalogue-names";
import { formatDay } from "@/lib/dates";
import { m } from "@/paraglide/messages.js";
import { getLocale } from "@/paraglide/runtime.js";
import {
  lotsQueryOptions,
  ownCardsQueryOptions,
  type Submission,
  submissionsQueryOptions,
  useChangeSubmission,
  useRecordResult,
  useSendForGrading,
} from "./api";

const STATUS_NAMES: Record<Submission["status"], () => string> = {
  sent: m.grading_status_sent,
  received: m.grading_status_received,
  grading: m.grading_status_grading,
  shipped_back: m.grading_status_shipped_back,
};
const REFUSAL_NAMES: Record<(typeof GRADING_REFUSAL_REASONS)[number], () => string> = {
  altered: m.grading_refused_altered,
  authenticity: m.grading_refused_authenticity,
  below_minimum: m.grading_refused_below_minimum,
  other: m.grading_refused_other,
};
const GRADES = Array.from({ length: 19 }, (_, i) => 10 - i * 0.5);

export function SubmissionsPanel() {
  const submissions = useQuery(submissionsQueryOptions);
  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.nav_portfolio()}</PageTitle>
      <PortfolioTabs current="submissions" />
      <SendForm />
      <section aria-labelledby="grading-list" className="flex flex-col gap-3">
        <h2 id="grading-list" className="text-lg font-semibold">
          {m.grading_list_title()}
        </h2>
        <Card>
          {submissions.isPending ? (
            <Spinner label={m.portfolio_loading()} />
          ) : !submissions.data ? (
            <RetryError text={m.grading_load_failed()} onRetry={submissions.refetch} busy={submissions.isFetching} />
          ) : !submissions.data.length ? (
            <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.grading_none()}</p>
          ) : (
            <ul className="flex flex-col divide-y divide-zinc-200 dark:divide-zinc-800">
              {submissions.data.map((s) => (
                <SubmissionLine key={s.id} submission={s} />
              ))}
            </ul>
          )}
        </Card>
      </section>
    </div>
  );
}

function SubmissionLine({ submission: s }: { submission: Submission }) {
  const [recording, setRecording] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const change = useChangeSubmission({ onError: () => setError(m.grading_change_failed()) });
  const next = GRADING_SUBMISSION_STATUSES[GRADING_SUBMISSION_STATUSES.indexOf(s.status) + 1];
  const outcome = s.result
    ? s.result.refused
      ? m.grading_refused({ reason: REFUSAL_NAMES[s.result.refused]() })
      : `${graderName(s.company)} ${s.result.grade}`
    : null;
  return (
    <li className="flex flex-wrap items-center justify-between gap-3 py-3">
      <div className="min-w-0">
        <p className="font-medium">
          {s.name}{" "}
          <span className="text-sm font-normal text-zinc-600 dark:text-zinc-400">
            · {s.setName} · {variantName(s.variant)}
          </span>
        </p>
        <p className="text-sm text-zinc-600 dark:text-zinc-400">
          {[
            graderName(s.company),
            s.serviceLevel,
            m.grading_sent_on({ day: formatDay(s.sentAt, getLocale()) ?? s.sentAt }),
          ]
            .filter(Boolean)
            .join(" · ")}
        </p>
        <p className="text-sm">
          <span className="rounded-full bg-zinc-100 px-2 py-0.5 text-xs font-semibold dark:bg-zinc-800">
            {STATUS_NAMES[s.status]()}
          </span>
          {outcome ? <span className="ml-2 font-semibold">{outcome}</span> : null}
        </p>
        {error ? <ErrorText>{error}</ErrorText> : null}
      </div>
      {!s.result ? (
        <div className="flex flex-wrap gap-2">
          {next && next !== "shipped_back" ? (
            <Button
              variant="secondary"
              busy={change.isPending}
              onClick={() => change.mutate({ id: s.id, change: { status: next } })}
            >
              {m.grading_mark({ status: STATUS_NAMES[next]() })}
            </Button>
          ) : null}
          <Button onClick={() => setRecording(true)}>{m.grading_record_result()}</Button>
        </div>
      ) : null}
      {recording ? <ResultDialog submission={s} onClose={() => setRecording(false)} /> : null}
    </li>
  );
}

function ResultDialog({ submission, onClose }: { submission: Submission; onClose: () => void }) {
  const [outcome, setOutcome] = useState<"graded" | (typeof GRADING_REFUSAL_REASONS)[number]>("graded");
  const [grade, setGrade] = useState("10");
  const [cert, setCert] = useState("");
  const [error, setError] = useState<string | null>(null);
  const record = useRecordResult({ onSuccess: onClose, onError: () => setError(m.grading_result_failed()) });
  const certOk = !cert.trim() || /^[A-Za-z0-9-]{1,40}$/.test(cert.trim());
  return (
    <Modal open title={m.grading_result_title({ name: submission.name })} onClose={onClose}>
      <div className="flex flex-col gap-4">
        <LabeledSelect
          id="grading-outcome"
          label={m.grading_outcome()}
          value={outcome}
          onChange={(v) => setOutcome(v as never)}
        >
          <option value="graded">{m.grading_outcome_graded()}</option>
          {GRADING_REFUSAL_REASONS.map((r) => (
            <option key={r} value={r}>
              {m.grading_refused({ reason: REFUSAL_NAMES[r]() })}
            </option>
          ))}
        </LabeledSelect>
        {outcome === "graded" ? (
          <div className="grid grid-cols-2 gap-3">
            <LabeledSelect id="grading-grade" label={m.grading_grade()} value={grade} onChange={setGrade}>
              {GRADES.map((g) => (
                <option key={g} value={g}>
                  {g}
                </option>
              ))}
            </LabeledSelect>
            <Field
              id="grading-cert"
              label={m.grading_cert()}
              value={cert}
              onChange={(e) => setCert(e.target.value)}
              error={certOk ? null : m.grading_cert_rule()}
            />
          </div>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex justify-end gap-2">
          <Button variant="secondary" onClick={onClose}>
            {m.import_cancel()}
          </Button>
          <Button
            busy={record.isPending}
            disabled={!certOk}
            onClick={() =>
              record.mutate({
                id: submission.id,
                result:
                  outcome === "graded"
                    ? { grade: Number(grade), ...(cert.trim() ? { certNumber: cert.trim() } : {}) }
                    : { refused: outcome },
              })
            }
          >
            {m.grading_save_result()}
          </Button>
        </div>
      </div>
    </Modal>
  );
}

function SendForm() {
  const [q, setQ] = useState("");
  const [itemId, setItemId] = useState<string | null>(null);
  const [copyId, setCopyId] = useState("");
  const [company, setCompany] = useState<string>("PSA");
  const [service, setService] = useState("");
  const [cost, setCost] = useState("");
  const [error, setError] = useState<string | null>(null);
  const cards = useQuery(ownCardsQueryOptions(q));
  const lots = useQuery({ ...lotsQueryOptions(itemId ?? ""), enabled: !!itemId });
  const send = useSendForGrading({
    onMutate: () => setError(null),
    onSuccess: () => {
      setItemId(null);
      setCopyId("");
      setQ("");
      setCost("");
    },
    onError: () => setError(m.grading_send_failed()),
  });
  const fee = cost.trim() ? parseAmount(cost) : null;
  const feeOk = !cost.trim() || (fee !== null && fee <= GRADING_LIMITS.costMax);
  const free = lots.data?.filter((l) => !l.graded && l.quantity > l.reservedQuantity) ?? [];
  return (
    <Card className="flex flex-col gap-4">
      <h2 className="text-lg font-semibold">{m.grading_send_title()}</h2>
      <Field
        id="grading-search"
        label={m.grading_find_card()}
        value={q}
        onChange={(e) => setQ(e.target.value)}
        autoComplete="off"
      />
      {cards.data?.length ? (
        <ul className="flex max-h-48 flex-col gap-1 overflow-y-auto">
          {cards.data.map((c) => (
            <li key={c.item.id}>
              <button
                type="button"
                aria-pressed={itemId === c.item.id}
                onClick={() => {
                  setItemId(c.item.id);
                  setCopyId("");
                }}
                className="w-full rounded-lg border border-zinc-200 px-3 py-1.5 text-left text-sm hover:bg-zinc-50 aria-pressed:border-amber-500 dark:border-zinc-800 dark:hover:bg-zinc-800"
              >
                {c.item.name}{" "}
                <span className="text-zinc-600 dark:text-zinc-400">
                  · {c.item.setName} · ×{c.quantity}
                </span>
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      {itemId ? (
        <LabeledSelect id="grading-lot" label={m.grading_which_copy()} value={copyId} onChange={setCopyId}>
          <option value="">{free.length ? m.grading_choose_copy() : m.grading_no_free_copy()}</option>
          {free.map((l) => (
            <option key={l.id} value={l.id}>
              {copyDescription(l)} (×{l.quantity - l.reservedQuantity})
            </option>
          ))}
        </LabeledSelect>
      ) : null}
      <div className="grid grid-cols-1 gap-3 min-[480px]:grid-cols-3">
        <LabeledSelect id="grading-company" label={m.grading_company()} value={company} onChange={setCompany}>
          {GRADING_COMPANIES.map((c) => (
            <option key={c} value={c}>
              {graderName(c)}
            </option>
          ))}
        </LabeledSelect>
        <Field
          id="grading-service"
          label={m.grading_service()}
          value={service}
          maxLength={GRADING_LIMITS.serviceMax}
          onChange={(e) => setService(e.target.value)}
        />
        <Field
          id="grading-cost"
          label={m.grading_cost()}
          inputMode="decimal"
          value={cost}
          onChange={(e) => setCost(e.target.value)}
          error={feeOk ? null : m.grading_cost_rule()}
        />
      </div>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <Button
        className="self-start"
        disabled={!copyId || !feeOk}
        busy={send.isPending}
        onClick={() =>
          send.mutate({
            copyId,
            company,
            ...(service.trim() ? { serviceLevel: service.trim() } : {}),
            ...(fee !== null ? { cost: fee } : {}),
          })
        }
      >
        {m.grading_send()}
      </Button>
    </Card>
  );
}
