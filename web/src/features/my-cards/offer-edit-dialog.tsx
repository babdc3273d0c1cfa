// Editing a single offer in place: every field of the offer form, the quantity of its one
// line, and its photos. Only what changed is sent; the server checks the result as a whole.
import { useState } from "react";
import { singleOfferInput } from "@quorvel/domain";
import { Field } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { PhotoManager } from "@/features/board";
import { type Offer, useSellerActionMutation } from "@/features/board/api";
import { m } from "@/paraglide/messages.js";
import { OfferFields, offerFailure } from "./offer-form";
import {
  OFFER_LINE_QUANTITY_MAX,
  bodyOf,
  checkOffer,
  draftOf,
  serverErrors,
  type DraftLine,
  type FieldErrors,
} from "./offer-form-model";

/**
 * The fields of `next` that differ from `before`, both read through the offer rules so that
 * spelling differences (a trimmed title, a price typed as text) do not count as changes. Only
 * fields the form holds are compared; anything else of the offer stays as it is.
 */
export function changedFields(before: Record<string, unknown>, next: Record<string, unknown>) {
  const parsed = singleOfferInput.safeParse(before);
  const base: Record<string, unknown> = parsed.success ? parsed.data : {};
  const after = singleOfferInput.parse(next) as Record<string, unknown>;
  const patch: Record<string, unknown> = {};
  for (const key of Object.keys(next)) {
    if (JSON.stringify(after[key] ?? null) !== JSON.stringify(base[key] ?? null)) patch[key] = after[key] ?? null;
  }
  return patch;
}

export function EditOfferDialog({ offer, onClose }: { offer: Offer; onClose: () => void }) {
  const line = offer.lines[0]!;
  const [draft, setDraft] = useState(() => draftOf(offer));
  const [quantity, setQuantity] = useState(String(line.quantity));
  const [errors, setErrors] = useState<FieldErrors>({});
  const [formError, setFormError] = useState<string | null>(null);
  const save = useSellerActionMutation(offer.id, {
    onSuccess: () => {
      toast(m.board_act_saved());
      onClose();
    },
    onError: (error) => {
      const fields = serverErrors(error);
      setErrors(fields ?? {});
      setFormError(fields ? m.offer_error_fix() : offerFailure(error));
    },
  });
  const lines = (): DraftLine[] => [{ copyId: line.copyId, quantity: Number(quantity) }];
  const submit = () => {
    const checked = checkOffer("single", draft, lines());
    setErrors(checked.errors ?? {});
    setFormError(checked.errors ? m.offer_error_fix() : null);
    if (!checked.body) return;
    const before = bodyOf(draftOf(offer), [{ copyId: line.copyId, quantity: line.quantity }]);
    const patch = changedFields(before, bodyOf(draft, lines()));
    if (!Object.keys(patch).length) return onClose();
    save.mutate({ kind: "edit", patch });
  };

  return (
    <Modal open title={m.board_edit_title()} onClose={onClose}>
      <div className="flex flex-col gap-6">
        <OfferFields
          idPrefix="edit-offer"
          draft={draft}
          onChange={setDraft}
          errors={errors}
          formError={formError}
          busy={save.isPending}
          submitLabel={m.board_save()}
          onCancel={onClose}
          onSubmit={submit}
        >
          <Field
            id="edit-offer-quantity"
            name="quantity"
            label={m.board_edit_quantity()}
            type="number"
            inputMode="numeric"
            min={1}
            max={OFFER_LINE_QUANTITY_MAX}
            step={1}
            value={quantity}
            hint={m.board_edit_quantity_hint({ name: line.item.name })}
            error={errors["lines.0"] ?? errors.lines}
            onChange={(e) => setQuantity(e.target.value)}
          />
        </OfferFields>
        <PhotoManager offer={offer} />
      </div>
    </Modal>
  );
}
