// The friendship action that fits where the viewer stands with a user: ask, accept or decline,
// take back a request, or end the friendship (after a confirmation).
import { useState } from "react";
import { Button } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { type FriendAction, type Relation, useFriendActionMutation } from "./api";

const DONE: Record<FriendAction, () => string> = {
  ask: m.friends_toast_asked,
  accept: m.friends_toast_accepted,
  decline: m.friends_toast_declined,
  cancel: m.friends_toast_cancelled,
  remove: m.friends_toast_removed,
};

export function RelationButton({
  relation,
  username,
  name,
  compact = false,
}: {
  relation: Relation;
  username: string;
  name: string;
  compact?: boolean;
}) {
  const [confirming, setConfirming] = useState(false);
  const change = useFriendActionMutation({
    onSuccess: (next, { action }) => {
      setConfirming(false);
      toast(action === "ask" && next === "friend" ? m.friends_toast_accepted() : DONE[action]());
    },
    onError: (e) =>
      toast(
        e instanceof ApiError && e.code.startsWith("too_many_") ? m.friends_error_limit() : m.friends_error_generic(),
        "error",
      ),
  });
  const size = compact ? "px-3 py-1.5" : "";
  const run = (action: FriendAction) => change.mutate({ action, username });
  const busy = (action: FriendAction) => change.isPending && change.variables?.action === action;
  if (relation === "self") return null;
  if (relation === "incoming")
    return (
      <div className="flex gap-2">
        <Button className={size} busy={busy("accept")} onClick={() => run("accept")}>
          {m.friends_accept()}
        </Button>
        <Button variant="secondary" className={size} busy={busy("decline")} onClick={() => run("decline")}>
          {m.friends_decline()}
        </Button>
      </div>
    );
  if (relation === "requested")
    return (
      <Button variant="secondary" className={size} busy={busy("cancel")} onClick={() => run("cancel")}>
        {m.friends_cancel_request()}
      </Button>
    );
  if (relation === "none")
    return (
      <Button className={size} busy={busy("ask")} onClick={() => run("ask")}>
        {m.friends_add()}
      </Button>
    );
  return (
    <>
      <Button variant="secondary" className={size} onClick={() => setConfirming(true)}>
        {m.friends_remove()}
      </Button>
      <Modal
        open={confirming}
        title={m.friends_remove_title({ name })}
        description={m.friends_remove_text()}
        onClose={() => setConfirming(false)}
      >
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => setConfirming(false)}>
            {m.cancel()}
          </Button>
          <Button variant="danger" busy={busy("remove")} onClick={() => run("remove")}>
            {m.friends_remove()}
          </Button>
        </div>
      </Modal>
    </>
  );
}
