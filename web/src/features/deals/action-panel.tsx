// The action panel of a deal: its notes, its information blocks and exactly the steps the
// server lists for the current user, each carried out directly or through its dialog.
import type { DealAction } from "@quorvel/domain";
import { type ReactNode, useEffect, useRef, useState } from "react";
import { Button, ErrorText } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import type { Deal } from "./api";
import { CombineBlock, MeetupInfo, PayByBanner, RescheduleCard, ShippingInfo } from "./blocks";
import { EnterCodeDialog, ShowQrDialog } from "./handover";
import {
  AddressDialog,
  DeliveryDialog,
  type DialogProps,
  FeeDialog,
  PhotosDialog,
  ShippedDialog,
} from "./step-dialogs";
import {
  CancelDialog,
  ComplaintDialog,
  NoShowDialog,
  RatingDialog,
  ReportDialog,
  RescheduleDialog,
} from "./talk-dialogs";
import { actionLabel, counterpartName } from "./texts";
import { PRIMARY_ACTIONS, panelActions, QUIET_ACTIONS } from "./timeline";
import { useStep } from "./use-step";

const DIRECT_PATHS: Partial<Record<DealAction, string[]>> = {
  confirm: ["confirm"],
  reject: ["reject"],
  undo: ["undo"],
  paid: ["paid"],
  payment_received: ["payment-received"],
  received: ["received"],
  met: ["met"],
  at_spot: ["at-spot"],
  accept_cancel: ["cancel", "accept"],
  decline_cancel: ["cancel", "decline"],
};

const DIALOGS: Partial<Record<DealAction, (props: DialogProps) => ReactNode>> = {
  set_delivery: DeliveryDialog,
  set_fee: FeeDialog,
  share_address: AddressDialog,
  add_photos: PhotosDialog,
  shipped: ShippedDialog,
  request_cancel: CancelDialog,
  cancel: CancelDialog,
  no_show: NoShowDialog,
  reschedule: RescheduleDialog,
  not_as_described: ComplaintDialog,
  report: ReportDialog,
  // After a missed meetup the rating starts with the tag that says so.
  rate: (props) => <RatingDialog {...props} preselect={props.deal.meetupInfo?.noShowByMe ? "no_show" : undefined} />,
};

type Open = DealAction | "show_qr" | "scan_qr" | null;

/** The time "in the future" is judged against, refreshed every minute. */
function useMinuteClock(): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(timer);
  }, []);
  return now;
}

export function ActionPanel({
  deal,
  exclude = [],
  blocks = true,
}: {
  deal: Deal;
  exclude?: DealAction[];
  blocks?: boolean;
}) {
  const now = useMinuteClock();
  const [open, setOpen] = useState<Open>(null);
  const direct = useStep(deal);
  const paidButton = useRef<HTMLButtonElement>(null);
  const name = counterpartName(deal);
  const actions = panelActions(deal, now, exclude);
  const qr = deal.meetupInfo?.qr;
  const close = () => setOpen(null);
  const Dialog = open && open !== "show_qr" && open !== "scan_qr" ? DIALOGS[open] : undefined;
  const payNow = () => {
    paidButton.current?.scrollIntoView({ block: "center", behavior: "smooth" });
    paidButton.current?.focus();
  };
  return (
    <section aria-label={m.deals_timeline()} className="flex flex-col gap-3">
      {blocks ? (
        <>
          <PayByBanner deal={deal} now={now} onPayNow={payNow} />
          <CombineBlock deal={deal} />
          <MeetupInfo deal={deal} />
          <RescheduleCard deal={deal} />
          <ShippingInfo deal={deal} />
        </>
      ) : null}
      {deal.cancelRequestedBy && deal.status === "confirmed" ? (
        <p className="rounded-xl bg-amber-50 p-3 text-sm dark:bg-amber-400/10">
          {deal.cancelRequestedBy === "them" ? m.deals_note_they_cancel({ name }) : m.deals_note_me_cancel({ name })}
        </p>
      ) : null}
      {deal.ratingReceivedHidden ? (
        <div className="rounded-xl bg-amber-50 p-3 text-sm dark:bg-amber-400/10">
          <p className="font-semibold">{m.deals_note_rated_title()}</p>
          <p>{m.deals_note_rated_text({ name })}</p>
        </div>
      ) : null}
      <div className="flex flex-wrap gap-2">
        {qr?.canShow ? (
          <Button disabled={direct.busy} onClick={() => setOpen("show_qr")}>
            {m.deals_act_show_qr()}
          </Button>
        ) : null}
        {qr?.canScan ? (
          <Button disabled={direct.busy} onClick={() => setOpen("scan_qr")}>
            {m.deals_act_scan_qr()}
          </Button>
        ) : null}
        {actions.map((action) => {
          const path = DIRECT_PATHS[action];
          const variant = PRIMARY_ACTIONS.includes(action)
            ? "primary"
            : QUIET_ACTIONS.includes(action)
              ? "ghost"
              : "secondary";
          return (
            <Button
              key={action}
              ref={action === "paid" ? paidButton : undefined}
              variant={variant}
              busy={direct.busy && !!path}
              disabled={direct.busy || (action === "report" && deal.reportedByMe)}
              onClick={() => (path ? direct.send({ path }) : setOpen(action))}
            >
              {actionLabel(action, deal)}
            </Button>
          );
        })}
      </div>
      {direct.error ? <ErrorText>{direct.error}</ErrorText> : null}
      {Dialog ? <Dialog deal={deal} onClose={close} /> : null}
      {open === "show_qr" ? <ShowQrDialog deal={deal} onClose={close} /> : null}
      {open === "scan_qr" ? <EnterCodeDialog deal={deal} onClose={close} /> : null}
    </section>
  );
}
