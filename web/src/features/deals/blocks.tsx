// The information blocks above a deal's buttons: the pay-by deadline, combining, the meetup
// and the shipping details, and a proposed new meetup time.
import { useQuery } from "@tanstack/react-query";
import { DateTime } from "luxon";
import { useState } from "react";
import { buyerShippingShare } from "@quorvel/domain";
import { Button, ErrorText } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { formatMoney } from "@/lib/money";
import { getLocale } from "@/paraglide/runtime.js";
import { m } from "@/paraglide/messages.js";
import { combineCandidatesQueryOptions, type Deal } from "./api";
import { courierName } from "./step-dialogs";
import { counterpartName } from "./texts";
import { clock, payByState } from "./timeline";
import { useStep } from "./use-step";

export const when = (t: Date | string) =>
  DateTime.fromJSDate(new Date(t)).setLocale(getLocale()).toLocaleString(DateTime.DATETIME_MED);
const box = "rounded-xl border p-3 text-sm";
const calm = `${box} border-zinc-200 bg-zinc-50 dark:border-zinc-800 dark:bg-zinc-900`;

export function PayByBanner({ deal, now, onPayNow }: { deal: Deal; now: number; onPayNow: () => void }) {
  const state = payByState(deal, now);
  const [confirming, setConfirming] = useState(false);
  const step = useStep(deal, () => setConfirming(false));
  if (!state || !deal.payBy) return null;
  const name = counterpartName(deal);
  const left = new Date(deal.payBy.at).getTime() - now;
  const hours = left > 3_600_000 ? `${Math.floor(left / 3_600_000)} h` : clock(left);
  if (state !== "overdue")
    return (
      <div
        role={state === "urgent" ? "alert" : undefined}
        className={
          state === "urgent" ? `${box} border-red-300 bg-red-50 dark:border-red-400/40 dark:bg-red-400/10` : calm
        }
      >
        <p className="font-semibold">{m.deals_payby_ok({ date: when(deal.payBy.at) })}</p>
        <p>{m.deals_payby_left({ time: hours })}</p>
        {state === "urgent" && deal.role === "buyer" && deal.actions.includes("paid") ? (
          <Button className="mt-2" onClick={onPayNow}>
            {m.deals_payby_pay_now()}
          </Button>
        ) : null}
      </div>
    );
  return (
    <div role="alert" className={`${box} border-red-300 bg-red-50 dark:border-red-400/40 dark:bg-red-400/10`}>
      <p className="font-semibold">{m.deals_payby_passed()}</p>
      <p>{deal.role === "buyer" ? m.deals_payby_buyer_overdue({ name }) : m.deals_payby_seller_overdue()}</p>
      {deal.actions.includes("no_payment") ? (
        <Button variant="danger" className="mt-2" onClick={() => setConfirming(true)}>
          {m.deals_act_no_payment()}
        </Button>
      ) : null}
      {confirming ? (
        <Modal
          open
          title={m.deals_nopay_title({ name })}
          description={m.deals_nopay_text()}
          onClose={() => setConfirming(false)}
        >
          <h3 className="text-sm font-semibold">{m.deals_nopay_next()}</h3>
          <ul className="mt-1 list-disc pl-5 text-sm">
            <li>{m.deals_nopay_1({ name })}</li>
            <li>{m.deals_nopay_2()}</li>
            <li>{m.deals_nopay_3()}</li>
          </ul>
          {step.error ? <ErrorText>{step.error}</ErrorText> : null}
          <div className="mt-4 flex justify-end gap-2">
            <Button variant="ghost" onClick={() => setConfirming(false)}>
              {m.deals_cancel_button()}
            </Button>
            <Button
              variant="danger"
              busy={step.busy}
              onClick={() => step.send({ path: ["no-payment"], body: {}, notice: m.deals_nopay_done() })}
            >
              {m.deals_act_no_payment()}
            </Button>
          </div>
        </Modal>
      ) : null}
    </div>
  );
}

export function CombineBlock({ deal }: { deal: Deal }) {
  const name = counterpartName(deal);
  const step = useStep(deal);
  const open = deal.combine;
  const canAsk = deal.actions.includes("combine") && !open;
  const candidates = useQuery({ ...combineCandidatesQueryOptions(deal.id), enabled: canAsk });
  const [into, setInto] = useState<string | null>(null);
  if (open)
    return (
      <div className={calm}>
        <p>{open.byMe ? m.deals_combine_pending_mine() : m.deals_combine_pending_theirs({ name })}</p>
        {step.error ? <ErrorText>{step.error}</ErrorText> : null}
        <div className="mt-2 flex flex-wrap gap-2">
          {open.byMe ? (
            <Button
              variant="secondary"
              busy={step.busy}
              onClick={() =>
                step.send({
                  path: ["deal-merges", open.id, "cancel"],
                  root: true,
                  notice: m.deals_combine_taken_back(),
                })
              }
            >
              {m.deals_combine_take_back()}
            </Button>
          ) : (
            <>
              <Button
                busy={step.busy}
                onClick={() =>
                  step.send({
                    path: ["deal-merges", open.id, "accept"],
                    root: true,
                    notice: m.deals_combine_accepted(),
                  })
                }
              >
                {m.deals_combine_accept()}
              </Button>
              <Button
                variant="secondary"
                busy={step.busy}
                onClick={() =>
                  step.send({
                    path: ["deal-merges", open.id, "decline"],
                    root: true,
                    notice: m.deals_combine_declined(),
                  })
                }
              >
                {m.deals_combine_decline()}
              </Button>
            </>
          )}
        </div>
      </div>
    );
  if (!canAsk) return null;
  const list = candidates.data ?? [];
  const chosen = into ?? list[0]?.id ?? null;
  return (
    <div className={calm}>
      <p className="font-semibold">{m.deals_act_combine()}</p>
      <p>{m.deals_combine_text({ name })}</p>
      {candidates.isSuccess && !list.length ? <p className="mt-2">{m.deals_combine_none({ name })}</p> : null}
      {list.length ? (
        <fieldset className="mt-2 flex flex-col gap-1">
          <legend className="sr-only">{m.deals_act_combine()}</legend>
          {list.map((c) => (
            <label key={c.id} className="flex items-center gap-2">
              <input
                type="radio"
                name={`combine-${deal.id}`}
                checked={chosen === c.id}
                onChange={() => setInto(c.id)}
              />
              {m.deals_combine_candidate({
                total: formatMoney(c.total.amount, c.total.currency),
                date: when(c.createdAt),
              })}
              {c.payBy ? ` · ${m.deals_pay_by_date({ date: when(c.payBy) })}` : ""}
            </label>
          ))}
          {step.error ? <ErrorText>{step.error}</ErrorText> : null}
          <Button
            className="mt-1 self-start"
            busy={step.busy}
            disabled={!chosen}
            onClick={() =>
              chosen && step.send({ path: ["combine"], body: { intoDealId: chosen }, notice: m.deals_combine_sent() })
            }
          >
            {m.deals_combine_ask({ name })}
          </Button>
        </fieldset>
      ) : null}
    </div>
  );
}

export function MeetupInfo({ deal }: { deal: Deal }) {
  const info = deal.meetupInfo;
  if (!info || !deal.meetup) return null;
  const name = counterpartName(deal);
  return (
    <div className={`${calm} flex flex-col gap-1`}>
      <p className="font-semibold">{deal.meetup.place ?? m.deals_meetup_place_tbd()}</p>
      {deal.meetup.at ? <p>{when(deal.meetup.at)}</p> : null}
      {info.theirAtSpotAt ? <p>{m.deals_meetup_they_at_spot({ name, time: when(info.theirAtSpotAt) })}</p> : null}
      {info.myAtSpotAt ? <p>{m.deals_meetup_me_at_spot({ name })}</p> : null}
      {info.noShowByThem ? (
        <p className="text-red-700 dark:text-red-300">{m.deals_meetup_no_show_by_them({ name })}</p>
      ) : null}
      {info.firstMeetup && deal.status === "confirmed" ? (
        <div className="mt-2 rounded-lg bg-amber-50 p-2 dark:bg-amber-400/10">
          <p className="font-semibold">{m.deals_meetup_first_title()}</p>
          <ul className="list-disc pl-5">
            <li>{m.deals_meetup_tip_public()}</li>
            <li>{m.deals_meetup_tip_day()}</li>
            <li>{m.deals_meetup_tip_check()}</li>
            <li>{m.deals_meetup_tip_friend()}</li>
          </ul>
        </div>
      ) : null}
    </div>
  );
}

export function RescheduleCard({ deal }: { deal: Deal }) {
  const next = deal.meetupInfo?.reschedule;
  const step = useStep(deal);
  if (!next) return null;
  const name = counterpartName(deal);
  return (
    <div className={calm}>
      {next.byMe ? (
        <p>{m.deals_reschedule_waiting({ name })}</p>
      ) : (
        <>
          <p className="font-semibold">{m.deals_reschedule_card({ name })}</p>
          <p>{[when(next.at), next.place].filter(Boolean).join(" · ")}</p>
          <p className="text-zinc-600 dark:text-zinc-400">{m.deals_reschedule_until()}</p>
          {step.error ? <ErrorText>{step.error}</ErrorText> : null}
          <div className="mt-2 flex flex-wrap gap-2">
            <Button busy={step.busy} onClick={() => step.send({ path: ["reschedule", "accept"] })}>
              {m.deals_act_accept_reschedule()}
            </Button>
            <Button variant="secondary" busy={step.busy} onClick={() => step.send({ path: ["reschedule", "decline"] })}>
              {m.deals_act_decline_reschedule()}
            </Button>
          </div>
        </>
      )}
    </div>
  );
}

export function ShippingInfo({ deal }: { deal: Deal }) {
  const s = deal.shipping;
  if (!s || (deal.status !== "confirmed" && deal.status !== "completed")) return null;
  const money = (n: number) => formatMoney(n, deal.total.currency);
  const who =
    s.paidBy === "seller"
      ? m.deals_paid_by_seller()
      : s.paidBy === "split"
        ? m.deals_paid_by_split()
        : m.deals_paid_by_buyer();
  const parcels = [
    { shipment: deal.steps.myShipment, label: m.deals_ship_your_parcel() },
    { shipment: deal.steps.theirShipment, label: m.deals_ship_their_parcel({ name: counterpartName(deal) }) },
  ].filter((p) => p.shipment);
  return (
    <div className={`${calm} flex flex-col gap-1`}>
      {s.fee ? (
        <>
          <p>{m.deals_ship_fee_line({ fee: s.fee.amount === 0 ? m.deals_fee_free() : money(s.fee.amount), who })}</p>
          <p className="font-semibold">
            {m.deals_fee_sum({
              price: money(deal.total.amount),
              share: money(buyerShippingShare(s.fee.amount, s.paidBy ?? "buyer")),
              total: money(s.total),
            })}
          </p>
        </>
      ) : s.feeNeeded && deal.status === "confirmed" ? (
        <p>{deal.role === "seller" ? m.deals_fee_prompt_seller() : m.deals_fee_prompt_buyer()}</p>
      ) : null}
      {parcels.map(({ shipment, label }) =>
        shipment ? (
          <p key={label}>
            <span className="font-semibold">{label}</span> · {when(shipment.at)} ·{" "}
            {shipment.courierName ?? courierName(shipment.courier)}
            {shipment.trackingNumber ? ` · ${shipment.trackingNumber}` : ""}
            {shipment.trackingUrl ? (
              <>
                {" · "}
                <a className="font-semibold underline" href={shipment.trackingUrl} target="_blank" rel="noreferrer">
                  {m.deals_ship_track()}
                </a>
              </>
            ) : null}
          </p>
        ) : null,
      )}
      {deal.autoCompleteAt ? (
        <p className="text-zinc-600 dark:text-zinc-400">{m.deals_auto_complete({ date: when(deal.autoCompleteAt) })}</p>
      ) : null}
    </div>
  );
}
