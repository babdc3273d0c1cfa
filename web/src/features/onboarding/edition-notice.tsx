import { useState } from "react";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { api } from "@/lib/api/client";
import { sessionQueryOptions } from "@/features/session";
import { Button } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { useFirstUseTurn } from "@/lib/first-use";
import { m } from "@/paraglide/messages.js";

/** Shown once per account, after the username and birthday steps and on a later screen, to explain the edition. */
export function EditionNotice() {
  const { data: session } = useQuery(sessionQueryOptions);
  const queryClient = useQueryClient();
  const [closed, setClosed] = useState(false);
  const me = session?.me;
  const turn = useFirstUseTurn(
    "edition",
    !!me?.user.username && !!me.profile?.dateOfBirth && !me.profile?.editionNoticeSeenAt && !closed,
  );
  if (!turn) return null;
  const close = () => {
    setClosed(true);
    void api.me["edition-notice-seen"].post({}).then(() => queryClient.invalidateQueries({ queryKey: ["me"] }));
  };
  return (
    <Modal open title={m.edition_title()} description={m.edition_text()} onClose={close}>
      <div className="flex justify-end">
        <Button onClick={close}>{m.edition_ok()}</Button>
      </div>
    </Modal>
  );
}
