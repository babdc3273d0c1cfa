// One pocket: the planned card, the owned copy in it and the copies that could go there.
import { useQuery } from "@tanstack/react-query";
import { useState } from "react";
import { Button, ErrorText, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { variantName } from "@/features/catalog";
import { m } from "@/paraglide/messages.js";
import { binders, type Slot, slotCopiesQueryOptions, useBinderWrite } from "./api";
import { binderErrorText } from "./texts";

export function PocketDialog({ binderId, slot, onClose }: { binderId: string; slot: Slot; onClose: () => void }) {
  const copies = useQuery(slotCopiesQueryOptions(binderId, slot.id));
  const [error, setError] = useState<string | null>(null);
  const write = useBinderWrite<unknown>({
    onMutate: () => setError(null),
    onSuccess: onClose,
    onError: (e) => setError(binderErrorText(e)),
  });
  return (
    <Modal
      open
      title={slot.item.name}
      description={m.binders_pocket_description({
        position: slot.position + 1,
        page: slot.page + 1,
        variant: variantName(slot.variant),
      })}
      onClose={onClose}
    >
      <div className="flex flex-col gap-3">
        <h3 className="text-sm font-semibold">{m.binders_choose_copy()}</h3>
        {copies.isPending ? (
          <Spinner label={m.binders_loading()} />
        ) : copies.isError ? (
          <ErrorText>{m.binders_error_generic()}</ErrorText>
        ) : copies.data.items.length === 0 ? (
          <p className="text-sm text-zinc-600 dark:text-zinc-400">{m.binders_no_copies()}</p>
        ) : (
          <ul className="flex flex-col gap-2">
            {copies.data.items.map(({ copy, binderName, available }) => {
              const here = slot.copy?.id === copy.id;
              return (
                <li
                  key={copy.id}
                  className="flex items-center justify-between gap-2 rounded-lg border border-zinc-200 p-2 text-sm dark:border-zinc-700"
                >
                  <span className="min-w-0">
                    <span className="block truncate font-medium">
                      {variantName(copy.variant)} · {copy.condition} · {copy.language.toUpperCase()}
                      {copy.grader ? ` · ${copy.grader} ${copy.grade ?? ""}` : ""}
                    </span>
                    <span className="block text-xs text-zinc-600 dark:text-zinc-400">
                      {m.binders_copy_quantity({ count: copy.quantity })}
                      {binderName ? ` · ${m.binders_copy_in({ name: binderName })}` : ""}
                    </span>
                  </span>
                  {here ? (
                    <span className="text-xs font-semibold text-emerald-700 dark:text-emerald-400">
                      {m.binders_in_pocket()}
                    </span>
                  ) : (
                    <Button
                      variant="secondary"
                      disabled={!available}
                      busy={write.isPending}
                      onClick={() => write.mutate(() => binders.setCopy(binderId, slot.id, copy.id))}
                    >
                      {m.binders_place_copy()}
                    </Button>
                  )}
                </li>
              );
            })}
          </ul>
        )}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex flex-wrap justify-end gap-2">
          {slot.copy ? (
            <Button variant="secondary" onClick={() => write.mutate(() => binders.setCopy(binderId, slot.id, null))}>
              {m.binders_take_out()}
            </Button>
          ) : null}
          <Button variant="danger" onClick={() => write.mutate(() => binders.removeSlot(binderId, slot.id))}>
            {m.binders_remove_pocket()}
          </Button>
          <Button variant="ghost" onClick={onClose}>
            {m.binders_close()}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
