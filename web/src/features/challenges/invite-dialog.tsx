// Inviting more friends to a challenge; friends already in it are shown but cannot be picked.
import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { ApiError } from "@/lib/api/client";
import { m } from "@/paraglide/messages.js";
import { challengeFriendsQueryOptions, useInviteMutation } from "./api";

export function InviteDialog({
  challengeId,
  open,
  onClose,
}: {
  challengeId: string;
  open: boolean;
  onClose: () => void;
}) {
  const friends = useQuery({ ...challengeFriendsQueryOptions(challengeId), enabled: open });
  const [picked, setPicked] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const invite = useInviteMutation(challengeId, {
    onSuccess: () => {
      setPicked([]);
      onClose();
      toast(m.challenges_invites_sent());
    },
    onError: (e) =>
      setError(
        e instanceof ApiError && e.code.startsWith("too_many_")
          ? m.challenges_error_limit()
          : m.challenges_error_generic(),
      ),
  });
  return (
    <Modal open={open} title={m.challenges_invite()} onClose={onClose}>
      {friends.isPending ? (
        <Spinner label={m.loading()} />
      ) : friends.data?.length ? (
        <form
          className="flex flex-col gap-3"
          onSubmit={(e) => {
            e.preventDefault();
            setError(null);
            if (picked.length) invite.mutate(picked);
          }}
        >
          <ul className="flex max-h-64 flex-col gap-1 overflow-y-auto">
            {friends.data.map((f) => {
              const inIt = f.status === "owner" || f.status === "joined" || f.status === "invited";
              return (
                <li key={f.username}>
                  <label className="flex items-center gap-2 text-sm">
                    <input
                      type="checkbox"
                      disabled={inIt}
                      checked={inIt || picked.includes(f.username)}
                      onChange={(e) =>
                        setPicked((list) =>
                          e.target.checked ? [...list, f.username] : list.filter((u) => u !== f.username),
                        )
                      }
                    />
                    {f.displayName}
                    {inIt ? <span className="text-xs text-zinc-500">{m.challenges_already_in()}</span> : null}
                  </label>
                </li>
              );
            })}
          </ul>
          {error ? <ErrorText>{error}</ErrorText> : null}
          <div className="flex justify-end gap-2">
            <Button type="button" variant="ghost" onClick={onClose}>
              {m.cancel()}
            </Button>
            <Button type="submit" busy={invite.isPending} disabled={!picked.length}>
              {m.challenges_send_invites()}
            </Button>
          </div>
        </form>
      ) : (
        <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.challenges_no_friends()}</p>
      )}
    </Modal>
  );
}
