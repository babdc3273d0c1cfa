// Swapping a deck card's printing: every printing of the card's name as a picture with its set,
// number and price; choosing one replaces the printing in the deck.
import { useQuery } from "@tanstack/react-query";
import { RetryError, Spinner } from "@/components/ui";
import { Modal } from "@/components/ui/modal";
import { CardPicture } from "@/components/card-picture";
import { PriceTag } from "@/features/catalog";
import { m } from "@/paraglide/messages.js";
import { printingsQueryOptions, type DeckCardItem } from "./api";

export function PrintingPicker({
  itemId,
  name,
  onPick,
  onClose,
}: {
  itemId: string;
  name: string;
  onPick: (item: DeckCardItem) => void;
  onClose: () => void;
}) {
  const printings = useQuery(printingsQueryOptions(itemId));
  return (
    <Modal open title={m.decks_printing_title({ name })} description={m.decks_printing_text()} onClose={onClose}>
      {printings.isPending ? (
        <Spinner label={m.decks_printing_loading()} />
      ) : printings.isError ? (
        <RetryError text={m.decks_printing_failed()} onRetry={printings.refetch} busy={printings.isFetching} />
      ) : (
        <ul className="grid max-h-[60vh] grid-cols-2 gap-3 overflow-y-auto p-1 sm:grid-cols-3" data-testid="printings">
          {printings.data.map((item) => {
            const current = item.id === itemId;
            return (
              <li key={item.id}>
                <button
                  type="button"
                  aria-pressed={current}
                  disabled={current}
                  onClick={() => onPick(item)}
                  className="flex w-full flex-col gap-1 rounded-xl border border-zinc-200 p-2 text-left transition hover:bg-zinc-50 focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-amber-500 disabled:border-amber-500 disabled:bg-amber-50 dark:border-zinc-800 dark:hover:bg-zinc-800/60 dark:disabled:bg-amber-400/10"
                >
                  <CardPicture item={item} decorative />
                  <span className="truncate text-sm font-semibold">{item.setName}</span>
                  <span className="text-xs text-zinc-600 dark:text-zinc-400">
                    {[item.number ? `#${item.number}` : null, item.language.toUpperCase(), item.regulationMark]
                      .filter(Boolean)
                      .join(" · ")}
                  </span>
                  <PriceTag price={item.price} className="text-xs" />
                  {current ? <span className="text-xs font-semibold">{m.decks_printing_current()}</span> : null}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </Modal>
  );
}
