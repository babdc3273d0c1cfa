// What the seller does with an offer: edit, bump, close, relist, mark sold, delete, and the
// Facebook post. Each action answers with the offer as it is now; a failure names its reason.
import { lazy, Suspense, useState } from "react";
import { Link, useNavigate } from "@tanstack/react-router";
import { Button, ErrorText, Field, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type Offer, type SellerAction, useDeleteOfferMutation, useSellerActionMutation } from "./api";
import { DialogActions } from "./components";
import { boardErrorText } from "./format";

const DONE_TEXTS: Record<SellerAction["kind"], () => string> = {
  bump: m.board_act_bumped,
  relist: m.board_act_relisted,
  resume: m.board_act_resumed,
  sold: m.board_act_sold_done,
  close: m.board_act_closed,
  edit: m.board_act_saved,
};

type Dialog = "edit" | "close" | "delete" | null;

// The edit form is the offer form of "My cards", loaded only when a seller opens it.
const EditOfferDialog = lazy(() => import("@/features/my-cards").then((mod) => ({ default: mod.EditOfferDialog })));

export function SellerActions({ offer }: { offer: Offer }) {
  const [dialog, setDialog] = useState<Dialog>(null);
  const [error, setError] = useState<string | null>(null);
  const action = useSellerActionMutation(offer.id, {
    onSuccess: (_offer, done) => {
      setDialog(null);
      setError(null);
      toast(DONE_TEXTS[done.kind]());
    },
    onError: (err) => setError(boardErrorText(err)),
  });
  const run = (next: SellerAction) => {
    setError(null);
    action.mutate(next);
  };
  const busy = (kind: SellerAction["kind"]) => action.isPending && action.variables?.kind === kind;
  const active = offer.status === "active";
  const bundle = offer.kind === "bundle";

  return (
    <section aria-labelledby="seller-actions" className="flex flex-col gap-3">
      <h2 id="seller-actions" className="text-sm font-semibold">
        {m.board_act_heading()}
      </h2>
      <div className="flex flex-wrap gap-2">
        {active && bundle ? (
          <Link
            to="/board/bundles/$bundleId/edit"
            params={{ bundleId: offer.id }}
            className="inline-flex items-center rounded-lg border border-zinc-300 bg-white px-4 py-2 text-sm font-semibold hover:bg-zinc-50 dark:border-zinc-700 dark:bg-zinc-900 dark:hover:bg-zinc-800"
          >
            {m.title_edit_bundle()}
          </Link>
        ) : null}
        {active && !bundle ? (
          <Button variant="secondary" onClick={() => setDialog("edit")}>
            {m.board_act_edit()}
          </Button>
        ) : null}
        {active ? (
          <Button
            variant="secondary"
            busy={busy("bump")}
            title={m.board_act_bump_hint()}
            onClick={() => run({ kind: "bump" })}
          >
            {m.board_act_bump()}
          </Button>
        ) : null}
        {offer.status === "closed" && bundle ? (
          <Button
            variant="secondary"
            busy={busy("resume")}
            title={m.board_act_resume_hint()}
            onClick={() => run({ kind: "resume" })}
          >
            {m.board_act_resume()}
          </Button>
        ) : null}
        {offer.status === "closed" ? (
          <Button variant="secondary" busy={busy("relist")} onClick={() => run({ kind: "relist" })}>
            {m.board_act_relist()}
          </Button>
        ) : null}
        {active || offer.status === "closed" ? (
          <Button variant="secondary" busy={busy("sold")} onClick={() => run({ kind: "sold" })}>
            {m.board_act_sold()}
          </Button>
        ) : null}
        {active ? (
          <Button variant="secondary" onClick={() => setDialog("close")}>
            {m.board_act_close()}
          </Button>
        ) : null}
        <Link
          to="/facebook-post"
          search={{ offerId: offer.id }}
          className="inline-flex items-center rounded-lg px-4 py-2 text-sm font-semibold hover:bg-zinc-100 dark:hover:bg-zinc-800"
        >
          {m.board_act_fb()}
        </Link>
        <Button variant="ghost" className="text-red-700 dark:text-red-400" onClick={() => setDialog("delete")}>
          {m.board_act_delete()}
        </Button>
      </div>
      {error && !dialog ? <ErrorText>{error}</ErrorText> : null}
      {dialog === "edit" ? (
        <Suspense fallback={<Spinner label={m.board_edit_loading()} />}>
          <EditOfferDialog offer={offer} onClose={() => setDialog(null)} />
        </Suspense>
      ) : null}
      {dialog === "close" ? (
        <CloseOfferDialog
          busy={action.isPending}
          error={error}
          onClose={() => setDialog(null)}
          onConfirm={(reason) => run({ kind: "close", reason })}
        />
      ) : null}
      {dialog === "delete" ? <DeleteOfferDialog offerId={offer.id} onClose={() => setDialog(null)} /> : null}
    </section>
  );
}

function CloseOfferDialog({
  busy,
  error,
  onClose,
  onConfirm,
}: {
  busy: boolean;
  error: string | null;
  onClose: () => void;
  onConfirm: (reason: string | undefined) => void;
}) {
  const [reason, setReason] = useState("");
  return (
    <Modal open title={m.board_close_title()} description={m.board_close_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-3"
        onSubmit={(e) => {
          e.preventDefault();
          onConfirm(reason.trim() || undefined);
        }}
      >
        <Field
          id="close-reason"
          label={m.board_close_reason()}
          value={reason}
          maxLength={300}
          onChange={(e) => setReason(e.target.value)}
        />
        {error ? <ErrorText>{error}</ErrorText> : null}
        <DialogActions label={m.board_act_close()} busy={busy} onCancel={onClose} />
      </form>
    </Modal>
  );
}

function DeleteOfferDialog({ offerId, onClose }: { offerId: string; onClose: () => void }) {
  const navigate = useNavigate();
  const [error, setError] = useState<string | null>(null);
  const remove = useDeleteOfferMutation(offerId, {
    onSuccess: () => {
      toast(m.board_act_deleted());
      void navigate({ to: "/board/mine", search: { tab: "active" } });
    },
    onError: (err) => setError(boardErrorText(err)),
  });
  return (
    <Modal open title={m.board_delete_title()} description={m.board_delete_text()} onClose={onClose}>
      {error ? <ErrorText>{error}</ErrorText> : null}
      <div className="flex justify-end gap-2">
        <Button variant="ghost" onClick={onClose}>
          {m.board_cancel()}
        </Button>
        <Button variant="danger" busy={remove.isPending} onClick={() => remove.mutate()}>
          {m.board_act_delete()}
        </Button>
      </div>
    </Modal>
  );
}
