// Blocking the other member from the conversation's header, after a confirmation; a block
// also ends a friendship. Unblocking is one click.
import { useState } from "react";
import { Button } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import type { Conversation } from "./api";
import { useBlockMutation } from "./media-api";
import { displayName } from "./parts";

export function BlockButton({ conversation: c }: { conversation: Conversation }) {
  const [confirming, setConfirming] = useState(false);
  const username = c.otherUser.username;
  const block = useBlockMutation(c.id, username ?? "", {
    onSuccess: (_d, blocked) => {
      setConfirming(false);
      toast(blocked ? m.chat_blocked_toast() : m.chat_unblocked_toast());
    },
    onError: () => toast(m.chat_action_failed(), "error"),
  });
  if (!username) return null;
  if (c.blocked)
    return (
      <Button variant="secondary" className="px-3 py-1.5" busy={block.isPending} onClick={() => block.mutate(false)}>
        {m.chat_unblock()}
      </Button>
    );
  return (
    <>
      <Button variant="secondary" className="px-3 py-1.5" onClick={() => setConfirming(true)}>
        {m.chat_block()}
      </Button>
      <Modal
        open={confirming}
        title={m.chat_block_title({ name: displayName(c.otherUser) })}
        description={m.chat_block_text()}
        onClose={() => setConfirming(false)}
      >
        <div className="flex justify-end gap-2">
          <Button variant="ghost" onClick={() => setConfirming(false)}>
            {m.cancel()}
          </Button>
          <Button variant="danger" busy={block.isPending} onClick={() => block.mutate(true)}>
            {m.chat_block()}
          </Button>
        </div>
      </Modal>
    </>
  );
}
