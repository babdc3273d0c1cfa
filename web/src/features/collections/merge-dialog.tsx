// Merging other collections into one: the choice, how the result counts, and a dry run of
// the merge shown before anything changes.
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "@tanstack/react-router";
import { useEffect, useState } from "react";
import type { CollectionMergeBody, CompletionLevel } from "@quorvel/domain";
import { Button, ErrorText, Field, Spinner } from "@/components/ui";
import { SelectField } from "@/components/ui/select-field";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type Collection, collectionsQueryOptions, mergePreviewQueryOptions, useMergeCollections } from "./api";

const PREVIEW_DELAY_MS = 250;

export function MergeDialog({ collection, onClose }: { collection: Collection; onClose: () => void }) {
  const list = useQuery(collectionsQueryOptions);
  const navigate = useNavigate();
  const [chosen, setChosen] = useState<string[]>([collection.id]);
  const [survivorId, setSurvivorId] = useState(collection.id);
  const [name, setName] = useState(collection.name);
  const [level, setLevel] = useState<CompletionLevel | "">("");
  const all = list.data?.items ?? [];
  const survivor = all.find((c) => c.id === survivorId);
  const sourceIds = chosen.filter((id) => id !== survivorId);
  const body: CollectionMergeBody = {
    sourceIds,
    ...(survivor && name.trim() !== survivor.name ? { name: name.trim() } : {}),
    ...(level ? { completionLevel: level } : {}),
  };
  const [asked, setAsked] = useState<CollectionMergeBody | null>(null);
  const ready = sourceIds.length > 0 && name.trim().length > 0;
  const key = JSON.stringify(body);
  // biome-ignore lint/correctness/useExhaustiveDependencies: the body is compared by its text
  useEffect(() => {
    if (!ready) return setAsked(null);
    const t = setTimeout(() => setAsked(body), PREVIEW_DELAY_MS);
    return () => clearTimeout(t);
  }, [key, ready]);
  const preview = useQuery({ ...mergePreviewQueryOptions(survivorId, asked ?? body), enabled: !!asked });
  const merge = useMergeCollections(survivorId, {
    onSuccess: (result) => {
      toast(m.collections_merged({ name: result.collection.name }));
      onClose();
      void navigate({
        to: "/collections/$collectionId",
        params: { collectionId: result.collection.id },
        replace: survivorId !== collection.id,
      });
    },
    onError: () => toast(m.collections_merge_error(), "error"),
  });
  const others = all.filter((c) => c.id !== collection.id);
  return (
    <Modal
      open
      title={m.collections_merge_title({ name: collection.name })}
      description={m.collections_merge_text({ name: collection.name })}
      onClose={onClose}
    >
      {list.isPending ? (
        <Spinner />
      ) : others.length === 0 ? (
        <p className="text-sm">{m.collections_merge_none()}</p>
      ) : (
        <div className="flex flex-col gap-3">
          <fieldset className="flex flex-col gap-1">
            <legend className="text-sm font-medium">{m.collections_merge_choose()}</legend>
            {all.map((c) => (
              <label key={c.id} className="flex items-center gap-2 text-sm">
                <input
                  type="checkbox"
                  checked={chosen.includes(c.id)}
                  disabled={c.id === survivorId}
                  onChange={(e) => setChosen(e.target.checked ? [...chosen, c.id] : chosen.filter((id) => id !== c.id))}
                />
                {c.name}
              </label>
            ))}
          </fieldset>
          <SelectField
            name="merge-survivor"
            label={m.collections_merge_survivor()}
            value={survivorId}
            onChange={(id) => {
              setSurvivorId(id);
              setChosen((list) => (list.includes(id) ? list : [...list, id]));
              setName(all.find((c) => c.id === id)?.name ?? name);
            }}
            options={all.filter((c) => chosen.includes(c.id)).map((c): [string, string] => [c.id, c.name])}
          />
          <Field
            name="merge-name"
            label={m.collections_name()}
            value={name}
            maxLength={60}
            onChange={(e) => setName(e.target.value)}
          />
          <SelectField
            name="merge-level"
            label={m.collections_merge_counting()}
            value={level}
            onChange={(v) => setLevel(v as CompletionLevel | "")}
            options={[
              ["", m.collections_merge_keep_counting()],
              ["base", m.collections_level_base()],
              ["master", m.collections_level_master()],
              ["complete", m.collections_level_complete()],
            ]}
          />
          <div aria-live="polite" className="rounded-xl bg-zinc-50 p-3 text-sm dark:bg-zinc-800/60">
            {!ready ? null : preview.isFetching ? (
              <Spinner label={m.collections_merge_previewing()} />
            ) : preview.isError ? (
              <ErrorText>{m.collections_merge_preview_error()}</ErrorText>
            ) : preview.data ? (
              <ul className="flex flex-col gap-1">
                <li>{m.collections_merge_total({ count: preview.data.total })}</li>
                <li>
                  {m.collections_merge_moves({ count: preview.data.movedCopies, name: preview.data.collection.name })}
                </li>
                <li>{m.collections_merge_deleted({ names: preview.data.deleted.map((d) => d.name).join(", ") })}</li>
                {preview.data.binders.length ? (
                  <li>
                    {m.collections_merge_binders({ name: preview.data.collection.name })}:{" "}
                    {preview.data.binders.map((b) => b.name).join(", ")}
                  </li>
                ) : null}
                {preview.data.restoredExcludes ? (
                  <li>{m.collections_merge_restored({ count: preview.data.restoredExcludes })}</li>
                ) : null}
              </ul>
            ) : null}
          </div>
          <div className="flex justify-end gap-2">
            <Button variant="secondary" onClick={onClose}>
              {m.collections_cancel()}
            </Button>
            <Button disabled={!ready || !preview.data} busy={merge.isPending} onClick={() => merge.mutate(body)}>
              {m.collections_merge_apply({ count: sourceIds.length, name: name.trim() })}
            </Button>
          </div>
        </div>
      )}
    </Modal>
  );
}
