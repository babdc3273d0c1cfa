// The user's shared links: make one for the profile's trade cards, copy any, turn any off.
import { useQuery } from "@tanstack/react-query";
import { Button, Card, Spinner } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { copyText } from "@/lib/copy-text";
import { m } from "@/paraglide/messages.js";
import { type Share, sharesQueryOptions, useCreateShareMutation, useRevokeShareMutation } from "./api";

const copyLink = (url: string) => copyText(url, { done: m.share_copied(), failed: m.share_copy_failed() });

export function ShareLinksCard() {
  const query = useQuery(sharesQueryOptions);
  const create = useCreateShareMutation({
    onSuccess: (share) => void copyLink(share.url),
    onError: () => toast(m.share_error(), "error"),
  });
  const live = query.data?.filter((s) => !s.revokedAt) ?? [];
  return (
    <Card>
      <h2 className="text-lg font-semibold">{m.share_links_title()}</h2>
      <p className="mt-1 text-sm text-zinc-600 dark:text-zinc-400">{m.share_links_text()}</p>
      <Button
        className="mt-3 w-full"
        variant="secondary"
        busy={create.isPending}
        onClick={() => create.mutate({ targetType: "profile" })}
      >
        {m.share_profile()}
      </Button>
      {query.isPending ? (
        <div className="pt-3">
          <Spinner label={m.loading()} />
        </div>
      ) : live.length ? (
        <ul className="mt-3 divide-y divide-zinc-200 dark:divide-zinc-800">
          {live.map((share) => (
            <ShareRow key={share.id} share={share} />
          ))}
        </ul>
      ) : null}
    </Card>
  );
}

function ShareRow({ share }: { share: Share }) {
  const revoke = useRevokeShareMutation({
    onSuccess: () => toast(m.share_revoked_toast()),
    onError: () => toast(m.share_error(), "error"),
  });
  return (
    <li className="flex flex-wrap items-center gap-2 py-2 text-sm">
      <div className="min-w-0 flex-1">
        <p className="truncate font-semibold">{share.label ?? share.title}</p>
        <p className="text-xs text-zinc-600 dark:text-zinc-400">{m.share_opens({ count: share.opens })}</p>
      </div>
      <Button variant="ghost" className="px-2 py-1 text-xs" onClick={() => void copyLink(share.url)}>
        {m.share_copy()}
      </Button>
      <Button
        variant="ghost"
        className="px-2 py-1 text-xs"
        busy={revoke.isPending}
        onClick={() => revoke.mutate(share.id)}
      >
        {m.share_revoke()}
      </Button>
    </li>
  );
}
