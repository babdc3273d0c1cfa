// Adding copies straight from a set's grid: a quantity and a "+" on each tile, so completing a
// set does not take a dialog per card. The copies are near mint (mint for sealed products), in
// the tile's printing and the item's language; the copy editor changes anything else later.
import { useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { afterCopyUndone, type CatalogItem, undoCopyAdd, useAddCopyMutation } from "./api";
import { toastWithUndo } from "@/lib/undo-toast";
import { failureText, newIdempotencyKey } from "./add-copy-dialog";
import { variantName } from "@/lib/catalogue-names";
import { addCopyRequest, newCopyDraft } from "@/lib/copy-form";

export function QuickAdd({ item, variant }: { item: CatalogItem; variant: string | null }) {
  const [quantity, setQuantity] = useState("1");
  const [invalid, setInvalid] = useState(false);
  const attempt = useRef<{ key: string; body: string } | null>(null);
  const printing = variant ?? item.variants[0] ?? "normal";
  const label = item.variants.length > 1 ? `${item.name} (${variantName(printing)})` : item.name;
  const queryClient = useQueryClient();
  const mutation = useAddCopyMutation({
    onSuccess: (answer, variables) => {
      attempt.current = null;
      setQuantity("1");
      toastWithUndo(
        m.catalog_added({ count: String(variables.body.quantity), name: item.name }),
        () => undoCopyAdd(answer.eventId),
        () => afterCopyUndone(queryClient, item.id),
      );
    },
  });

  const add = () => {
    const result = addCopyRequest(item, { ...newCopyDraft(item, "USD"), variant: printing, quantity });
    if ("errors" in result) {
      setInvalid(true);
      return;
    }
    setInvalid(false);
    // A second press after a lost answer sends the same key, so the copies land once.
    const text = JSON.stringify(result.body);
    if (!attempt.current || attempt.current.body !== text) attempt.current = { key: newIdempotencyKey(), body: text };
    mutation.mutate({ body: result.body, key: attempt.current.key }, { onError: (error) => toast(failureText(error)) });
  };

  return (
    <div className="flex items-center gap-1">
      <input
        type="text"
        inputMode="numeric"
        value={quantity}
        aria-label={m.catalog_quick_quantity({ name: label })}
        aria-invalid={invalid || undefined}
        onChange={(e) => {
          setQuantity(e.target.value);
          setInvalid(false);
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") add();
        }}
        className={`h-8 w-11 rounded-md border bg-white px-1 text-center text-sm tabular-nums dark:bg-zinc-950 ${invalid ? "border-red-600" : "border-zinc-300 dark:border-zinc-700"}`}
      />
      <button
        type="button"
        onClick={add}
        disabled={mutation.isPending}
        aria-label={m.catalog_quick_add({ name: label })}
        title={m.catalog_quick_add({ name: label })}
        className="flex h-8 w-8 items-center justify-center rounded-full bg-amber-500 text-lg font-bold leading-none text-zinc-950 hover:bg-amber-400 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 disabled:opacity-60"
      >
        +
      </button>
    </div>
  );
}
