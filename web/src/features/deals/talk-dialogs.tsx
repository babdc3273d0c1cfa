// Dialogs of the steps that talk to the other side or to the team: cancelling, a missed
// meetup, a new meetup time, a complaint, a report and the rating.
import { Link } from "@tanstack/react-router";
import { useState } from "react";
import { DISPUTE_REASONS, ratingTagsFor } from "@quorvel/domain";
import { Button, ErrorText } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { LabeledSelect } from "@/components/ui/select-field";
import { m } from "@/paraglide/messages.js";
import { DialogButtons, TextArea, Toggle } from "./dialog-parts";
import { type DialogProps, isoToLocal, MeetupFields } from "./step-dialogs";
import { counterpartName } from "./texts";
import { ratingReady } from "./timeline";
import { useStep } from "./use-step";

export function CancelDialog({ deal, onClose }: DialogProps) {
  const canAsk = deal.actions.includes("request_cancel");
  const [now, setNow] = useState(!canAsk);
  const [reason, setReason] = useState("");
  const step = useStep(deal, onClose);
  const name = counterpartName(deal);
  const ready = !now || reason.trim().length > 0;
  return (
    <Modal
      open
      title={m.deals_cancel_title()}
      description={canAsk ? undefined : m.deals_cancel_only_text()}
      onClose={onClose}
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (ready) step.send({ path: ["cancel"], body: now ? { reason: reason.trim() } : undefined });
        }}
      >
        {canAsk ? <Toggle label={m.deals_cancel_now_switch({ name })} checked={now} onChange={setNow} /> : null}
        {now ? (
          <TextArea label={m.deals_cancel_reason()} value={reason} onChange={setReason} max={500} />
        ) : (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.deals_cancel_ask_text({ name })}</p>
        )}
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons
          label={now ? m.deals_act_cancel() : m.deals_act_request_cancel()}
          busy={step.busy}
          disabled={!ready}
          danger={now}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}

export function NoShowDialog({ deal, onClose }: DialogProps) {
  const [cancel, setCancel] = useState(true);
  const step = useStep(deal, onClose);
  const name = counterpartName(deal);
  return (
    <Modal open title={m.deals_act_no_show()} description={m.deals_noshow_text({ name })} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          step.send({ path: ["no-show"], body: { cancel } });
        }}
      >
        <Toggle
          label={m.deals_noshow_switch()}
          hint={m.deals_noshow_switch_hint()}
          checked={cancel}
          onChange={setCancel}
        />
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.deals_noshow_rate_hint({ name })}</p>
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons
          label={cancel ? m.deals_noshow_mark_cancel() : m.deals_noshow_mark()}
          busy={step.busy}
          danger={cancel}
          onCancel={onClose}
        />
      </form>
    </Modal>
  );
}

export function RescheduleDialog({ deal, onClose }: DialogProps) {
  const [time, setTime] = useState(isoToLocal(deal.meetup?.at));
  const [withPlace, setWithPlace] = useState(false);
  const [place, setPlace] = useState(deal.meetup?.place ?? "");
  const step = useStep(deal, onClose);
  const at = time ? new Date(time) : null;
  const future = !!at && !Number.isNaN(at.getTime()) && at.getTime() > Date.now();
  const ready = future && (!withPlace || place.trim().length > 0);
  return (
    <Modal open title={m.deals_act_reschedule()} description={m.deals_reschedule_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (ready && at)
            step.send({
              path: ["reschedule"],
              body: { meetupAt: at.toISOString(), ...(withPlace ? { place: place.trim() } : {}) },
            });
        }}
      >
        <Toggle label={m.deals_reschedule_place_too()} checked={withPlace} onChange={setWithPlace} />
        <MeetupFields
          place={withPlace ? place : (deal.meetup?.place ?? "")}
          time={time}
          onPlace={(v) => withPlace && setPlace(v)}
          onTime={setTime}
          timeError={time && !future ? m.deals_time_future() : null}
        />
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons label={m.deals_act_reschedule()} busy={step.busy} disabled={!ready} onCancel={onClose} />
      </form>
    </Modal>
  );
}

export function ComplaintDialog({ deal, onClose }: DialogProps) {
  const [details, setDetails] = useState("");
  const step = useStep(deal, onClose);
  const ready = details.trim().length >= 10;
  return (
    <Modal open title={m.deals_act_not_as_described()} description={m.deals_complaint_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (ready)
            step.send({
              path: ["not-as-described"],
              body: { details: details.trim() },
              notice: m.deals_complaint_sent(),
            });
        }}
      >
        <p className="text-sm text-zinc-600 dark:text-zinc-400">
          {m.deals_complaint_hint()}{" "}
          <Link to="/help/condition" className="font-semibold underline">
            {m.deals_complaint_guide()}
          </Link>
        </p>
        <p className="text-sm">{m.deals_complaint_days({ days: "3" })}</p>
        <TextArea
          label={m.deals_complaint_label()}
          value={details}
          onChange={setDetails}
          max={1000}
          placeholder={m.deals_complaint_example()}
        />
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons label={m.deals_act_not_as_described()} busy={step.busy} disabled={!ready} onCancel={onClose} />
      </form>
    </Modal>
  );
}

const REPORT_REASONS: Record<(typeof DISPUTE_REASONS)[number], () => string> = {
  not_received: m.deals_report_not_received,
  not_as_described: m.deals_report_not_as_described,
  payment_issue: m.deals_report_payment_issue,
  no_show: m.deals_report_no_show,
  scam: m.deals_report_scam,
  other: m.deals_report_other,
};

export function ReportDialog({ deal, onClose }: DialogProps) {
  const [reason, setReason] = useState<(typeof DISPUTE_REASONS)[number]>(DISPUTE_REASONS[0]);
  const [details, setDetails] = useState("");
  const step = useStep(deal, onClose);
  return (
    <Modal open title={m.deals_act_report()} description={m.deals_report_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          step.send({
            path: ["report"],
            body: { reason, ...(details.trim() ? { details: details.trim() } : {}) },
            notice: m.deals_report_sent(),
          });
        }}
      >
        <LabeledSelect
          id="deal-report-reason"
          label={m.deals_report_reason()}
          value={reason}
          onChange={(v) => setReason(v as typeof reason)}
        >
          {DISPUTE_REASONS.map((r) => (
            <option key={r} value={r}>
              {REPORT_REASONS[r]()}
            </option>
          ))}
        </LabeledSelect>
        <TextArea label={m.deals_report_details()} value={details} onChange={setDetails} max={500} />
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons label={m.deals_act_report()} busy={step.busy} onCancel={onClose} />
      </form>
    </Modal>
  );
}

const TAG_LABELS: Record<string, () => string> = {
  fast_shipping: m.deals_tag_fast_shipping,
  as_described: m.deals_tag_as_described,
  well_packaged: m.deals_tag_well_packaged,
  friendly: m.deals_tag_friendly,
  reliable_meetup: m.deals_tag_reliable_meetup,
  slow: m.deals_tag_slow,
  not_as_described: m.deals_tag_not_as_described,
  poor_packaging: m.deals_tag_poor_packaging,
  no_show: m.deals_tag_no_show,
};
export const tagLabel = (tag: string) => (TAG_LABELS[tag] ?? (() => tag))();

export function RatingDialog({ deal, onClose, preselect }: DialogProps & { preselect?: string }) {
  const given = deal.ratingGiven;
  const [stars, setStars] = useState(given?.stars ?? 0);
  const [tags, setTags] = useState<string[]>(given?.tags ?? (preselect ? [preselect] : []));
  const [comment, setComment] = useState(given?.comment ?? "");
  const step = useStep(deal, onClose);
  const offered = ratingTagsFor(deal.deliveryMode);
  const negative = stars > 0 && stars <= 3 ? (offered.negative as string[]) : [];
  const positive = stars >= 3 ? (offered.positive as string[]) : [];
  // Only the tags of the current star range are sent.
  const sent = tags.filter((t) => negative.includes(t) || positive.includes(t));
  const negatives = sent.filter((t) => negative.includes(t)).length;
  const ready = ratingReady(stars, negatives, comment);
  const name = deal.counterpart?.username ?? "";
  const toggle = (tag: string) => setTags((now) => (now.includes(tag) ? now.filter((t) => t !== tag) : [...now, tag]));
  const tagRow = (legend: string, list: string[]) =>
    list.length ? (
      <fieldset className="flex flex-col gap-1 text-sm">
        <legend className="mb-1 font-medium">{legend}</legend>
        <div className="flex flex-wrap gap-2">
          {list.map((t) => (
            <label
              key={t}
              className={`cursor-pointer rounded-full border px-3 py-1 has-[:focus-visible]:ring-2 has-[:focus-visible]:ring-amber-500 ${sent.includes(t) ? "border-amber-500 bg-amber-50 dark:bg-amber-400/10" : "border-zinc-300 dark:border-zinc-700"}`}
            >
              <input type="checkbox" className="sr-only" checked={sent.includes(t)} onChange={() => toggle(t)} />
              {tagLabel(t)}
            </label>
          ))}
        </div>
      </fieldset>
    ) : null;
  return (
    <Modal
      open
      title={given ? m.deals_rate_edit_title() : m.deals_rate_title({ name })}
      description={m.deals_rate_text({ name: counterpartName(deal) })}
      onClose={onClose}
    >
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          if (!ready) return;
          const text = comment.trim();
          if (given)
            step.send({
              path: ["ratings", given.id],
              root: true,
              method: "patch",
              body: { stars, tags: sent, comment: text || null },
              notice: m.deals_rate_updated(),
            });
          else
            step.send({
              path: ["rating"],
              body: { stars, tags: sent, ...(text ? { comment: text } : {}) },
              notice: m.deals_rate_thanks(),
            });
        }}
      >
        <fieldset className="flex gap-1" aria-label={m.deals_rate_stars()}>
          {[1, 2, 3, 4, 5].map((n) => (
            <Button
              key={n}
              type="button"
              variant="ghost"
              className={`px-2 text-2xl ${n <= stars ? "text-amber-500" : "text-zinc-400"}`}
              aria-pressed={n === stars}
              aria-label={m.deals_rate_star({ count: String(n) })}
              onClick={() => setStars(n)}
            >
              ★
            </Button>
          ))}
        </fieldset>
        {tagRow(m.deals_rate_wrong(), negative)}
        {tagRow(m.deals_rate_well(), positive)}
        <TextArea label={m.deals_rate_comment()} value={comment} onChange={setComment} max={1000} />
        {stars > 0 && stars <= 2 ? (
          <p className="text-xs text-zinc-600 dark:text-zinc-400">
            {m.deals_rate_low_rule()} {m.deals_rate_counter({ count: String(Math.min(20, comment.trim().length)) })}
          </p>
        ) : null}
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <DialogButtons label={m.deals_act_rate()} busy={step.busy} disabled={!ready} onCancel={onClose} />
      </form>
    </Modal>
  );
}
