// How planned cards that are not owned yet look in every binder: the style of their pocket
// and the lines it shows, with a live preview on cards of the binder at hand.
import { useState } from "react";
import { PLACEHOLDER_STYLES, type PlaceholderPrefs } from "@quorvel/domain";
import { Button, ErrorText } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type Slot, useSavePlaceholders } from "./api";
import { Check } from "./check";
import { PlaceholderPocket } from "./placeholder-pocket";
import { binderErrorText } from "./texts";

const STYLE_LABELS: Record<PlaceholderPrefs["style"], () => string> = {
  faded: () => m.binders_placeholder_style_faded(),
  outline: () => m.binders_placeholder_style_outline(),
  blank: () => m.binders_placeholder_style_blank(),
};

/** Pockets shown in the preview. */
const PREVIEW_POCKETS = 3;

export function PlaceholderSettingsDialog({
  prefs,
  samples,
  onClose,
}: {
  prefs: PlaceholderPrefs;
  /** Planned cards of the binder at hand, the not-yet-owned first. */
  samples: Slot["item"][];
  onClose: () => void;
}) {
  const [draft, setDraft] = useState(prefs);
  const [error, setError] = useState<string | null>(null);
  const save = useSavePlaceholders({
    onMutate: () => setError(null),
    onSuccess: () => {
      toast(m.binders_placeholder_saved());
      onClose();
    },
    onError: (e) => setError(binderErrorText(e)),
  });
  const set = <K extends keyof PlaceholderPrefs>(key: K, value: PlaceholderPrefs[K]) =>
    setDraft((d) => ({ ...d, [key]: value }));
  const lines = draft.style === "outline";

  return (
    <Modal open title={m.binders_placeholder_title()} description={m.binders_placeholder_text()} onClose={onClose}>
      <form
        className="flex flex-col gap-4"
        onSubmit={(e) => {
          e.preventDefault();
          save.mutate(draft);
        }}
      >
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1 text-sm font-semibold">{m.binders_placeholder_style()}</legend>
          {PLACEHOLDER_STYLES.map((style) => (
            <label key={style} className="flex items-center gap-2 text-sm">
              <input
                type="radio"
                name="placeholder-style"
                className="size-4 accent-amber-500"
                value={style}
                checked={draft.style === style}
                onChange={() => set("style", style)}
              />
              {STYLE_LABELS[style]()}
            </label>
          ))}
        </fieldset>
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1 text-sm font-semibold">{m.binders_placeholder_lines()}</legend>
          <Check
            label={m.binders_placeholder_show_name()}
            checked={draft.showName}
            disabled={!lines}
            onChange={(v) => set("showName", v)}
          />
          <Check
            label={m.binders_placeholder_show_number()}
            checked={draft.showNumber}
            disabled={!lines}
            onChange={(v) => set("showNumber", v)}
          />
          <Check
            label={m.binders_placeholder_show_price()}
            checked={draft.showPrice}
            onChange={(v) => set("showPrice", v)}
          />
        </fieldset>
        {samples.length ? (
          <figure className="flex flex-col gap-2">
            <figcaption className="text-sm font-semibold">{m.binders_placeholder_preview()}</figcaption>
            <div
              className="grid grid-cols-3 gap-2 rounded-xl border border-zinc-200 bg-zinc-50 p-2 dark:border-zinc-800 dark:bg-zinc-950"
              data-testid="placeholder-preview"
            >
              {samples.slice(0, PREVIEW_POCKETS).map((item) => (
                <PlaceholderPocket key={item.id} item={item} prefs={draft} />
              ))}
            </div>
          </figure>
        ) : null}
        {error ? <ErrorText>{error}</ErrorText> : null}
        <div className="flex justify-end gap-2">
          <Button type="button" variant="secondary" onClick={onClose}>
            {m.binders_cancel()}
          </Button>
          <Button type="submit" busy={save.isPending}>
            {m.binders_save()}
          </Button>
        </div>
      </form>
    </Modal>
  );
}
