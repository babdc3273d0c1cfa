// The saved bundle drafts on "New bundle": resume one into the editor or throw it away.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { Button, ErrorText } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type BundleDraft, bundleDraftsQueryOptions, useDeleteBundleDraftMutation } from "./api";

export function BundleDrafts({
  current,
  onResume,
}: {
  current: string | null;
  onResume: (draft: BundleDraft) => Promise<void>;
}) {
  const query = useQuery(bundleDraftsQueryOptions);
  const [opening, setOpening] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const remove = useDeleteBundleDraftMutation({
    onSuccess: () => toast(m.bundle_draft_deleted()),
    onError: () => setError(m.bundle_draft_failed()),
  });
  const drafts = (query.data ?? []).filter((d) => d.id !== current);
  if (!drafts.length) return null;
  return (
    <section aria-labelledby="bundle-drafts" className="flex flex-col gap-2">
      <h2 id="bundle-drafts" className="text-lg font-semibold">
        {m.bundle_drafts_heading()}
      </h2>
      <ul className="flex flex-col gap-1.5">
        {drafts.map((d) => (
          <li
            key={d.id}
            className="flex flex-wrap items-center justify-between gap-2 rounded-lg border border-zinc-200 p-2 text-sm dark:border-zinc-800"
          >
            <span className="min-w-0 flex-1 truncate">
              <span className="font-semibold">{d.title ?? m.bundle_draft_untitled()}</span>{" "}
              <span className="text-zinc-600 dark:text-zinc-400">
                {m.bundle_draft_lines({ count: String(d.lineCount) })}
              </span>
            </span>
            <span className="flex gap-1">
              <Button
                variant="secondary"
                className="px-3 py-1"
                busy={opening === d.id}
                onClick={async () => {
                  setError(null);
                  setOpening(d.id);
                  try {
                    await onResume(d);
                  } catch {
                    setError(m.bundle_draft_failed());
                  } finally {
                    setOpening(null);
                  }
                }}
              >
                {m.bundle_draft_resume()}
              </Button>
              <Button
                variant="ghost"
                className="px-3 py-1"
                busy={remove.isPending && remove.variables === d.id}
                onClick={() => remove.mutate(d.id)}
              >
                {m.bundle_draft_delete()}
              </Button>
            </span>
          </li>
        ))}
      </ul>
      {error ? <ErrorText>{error}</ErrorText> : null}
    </section>
  );
}
