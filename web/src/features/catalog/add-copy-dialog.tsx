// "Add to my cards": one lot of copies of an item, with every field a copy has.
import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { Button, ErrorText } from "@/components/ui";
import { currencyPickerOrder } from "@quorvel/domain";
import { Modal } from "@/components/ui/modal";
import { CopyFields } from "@/components/copy-fields";
import { ApiError } from "@/lib/api/client";
import { addCopyRequest, newCopyDraft, type CopyDraft, type CopyDraftErrors, type CopyField } from "@/lib/copy-form";
import { toastWithUndo } from "@/lib/undo-toast";
import { m } from "@/paraglide/messages.js";
import { afterCopyUndone, undoCopyAdd, useAddCopyMutation, type ItemDetail } from "./api";
import { useMoney } from "./components";

/** A new key for each distinct request; the same request sent again keeps its key so it lands once. */
export function newIdempotencyKey(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

export function AddCopyDialog({ item, onClose }: { item: ItemDetail; onClose: () => void }) {
  const queryClient = useQueryClient();
  const { currency, edition, own } = useMoney();
  const sealed = item.kind === "sealed";
  const currencies = currencyPickerOrder(edition, own ?? currency);
  const [draft, setDraft] = useState<CopyDraft>(() => newCopyDraft(item, currencies[0] ?? "USD"));
  const [errors, setErrors] = useState<CopyDraftErrors>({});
  const attempt = useRef<{ key: string; body: string } | null>(null);
  const change = (field: CopyField, value: string) => {
    setDraft((d) => ({ ...d, [field]: value }));
    setErrors((e) => ({ ...e, [field]: undefined }));
  };

  const mutation = useAddCopyMutation({
    onSuccess: (answer) => {
      attempt.current = null;
      toastWithUndo(
        m.catalog_added({ count: String(answer.copy.quantity), name: item.name }),
        () => undoCopyAdd(answer.eventId),
        () => afterCopyUndone(queryClient, item.id),
      );
      onClose();
    },
  });

  const submit = (event: React.FormEvent) => {
    event.preventDefault();
    const result = addCopyRequest(item, draft);
    if ("errors" in result) {
      setErrors(result.errors);
      return;
    }
    // A retry of the same request after a lost answer must not add the copies twice.
    const text = JSON.stringify(result.body);
    if (!attempt.current || attempt.current.body !== text) attempt.current = { key: newIdempotencyKey(), body: text };
    mutation.mutate({ body: result.body, key: attempt.current.key });
  };

  const failure = mutation.error ? failureText(mutation.error) : null;
  return (
    <Modal
      open
      title={m.catalog_add_title()}
      description={`${item.name} · ${item.setName}${item.number ? ` #${item.number}` : ""}`}
      onClose={mutation.isPending ? undefined : onClose}
    >
      <form onSubmit={submit} noValidate className="flex flex-col gap-4">
        <CopyFields
          idPrefix="add"
          draft={draft}
          errors={errors}
          onChange={change}
          variants={item.variants}
          sealed={sealed}
          currencies={currencies}
          withQuantity
        />
        {errors.variant || errors.language || errors.condition || errors.currency || errors.grade || errors.note ? (
          <ErrorText>{m.catalog_add_invalid()}</ErrorText>
        ) : null}
        {failure ? <ErrorText>{failure}</ErrorText> : null}
        <div className="flex flex-wrap justify-end gap-2">
          <Button type="button" variant="secondary" onClick={onClose} disabled={mutation.isPending}>
            {m.catalog_cancel()}
          </Button>
          <Button type="submit" busy={mutation.isPending}>
            {mutation.isPending ? m.catalog_adding() : m.catalog_add_submit()}
          </Button>
        </div>
      </form>
    </Modal>
  );
}

export function failureText(error: unknown): string {
  if (error instanceof ApiError) {
    if (error.code === "network") return m.catalog_add_offline();
    if (error.code === "validation_failed") return m.catalog_add_invalid();
    if (error.code === "not_found") return m.catalog_add_gone();
    if (error.code === "rate_limited") return m.catalog_add_rate_limited();
  }
  return m.catalog_add_failed();
}
