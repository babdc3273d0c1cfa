// A planned card not yet owned, drawn as the collector's placeholder preferences say: the
// card's picture faded, a dashed outline with its name and number, or an empty pocket; each
// with its price when asked for.
import type { PlaceholderPrefs } from "@quorvel/domain";
import { CardPicture } from "@/components/card-picture";
import { PriceTag } from "@/features/catalog";
import type { Slot } from "./api";

export function PlaceholderPocket({ item, prefs }: { item: Slot["item"]; prefs: PlaceholderPrefs }) {
  // A faded picture already shows the card's name and number; an outline writes them out.
  const written = prefs.style === "outline";
  const name = written && prefs.showName ? item.name : null;
  const number = written && prefs.showNumber && item.number ? `#${item.number}` : null;
  const caption =
    name || number || prefs.showPrice ? (
      <span className="flex flex-col items-center gap-0.5 text-center text-[0.65rem] leading-tight">
        {name ? <span className="line-clamp-2 font-semibold">{name}</span> : null}
        {number ? <span>{number}</span> : null}
        {prefs.showPrice ? <PriceTag price={item.price} className="text-[0.65rem]" /> : null}
      </span>
    ) : null;
  if (prefs.style === "faded")
    return (
      <span className="relative block">
        <CardPicture item={item} decorative className="opacity-35 grayscale" />
        {caption ? (
          <span className="absolute inset-x-1 bottom-1 rounded bg-white/85 px-1 py-0.5 text-zinc-800 dark:bg-zinc-900/85 dark:text-zinc-100">
            {caption}
          </span>
        ) : null}
      </span>
    );
  return (
    <span className="flex aspect-[63/88] w-full flex-col items-center justify-center gap-1 rounded-lg border-2 border-dashed border-zinc-300 p-1 text-zinc-600 dark:border-zinc-700 dark:text-zinc-400">
      {caption}
    </span>
  );
}
