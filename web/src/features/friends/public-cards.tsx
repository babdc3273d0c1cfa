// A grid of cards as others see them: picture, name and the copy's condition and count.
import { CardPicture } from "@/components/card-picture";
import { m } from "@/paraglide/messages.js";
import type { PublicCard } from "./api";

export function PublicCardGrid({ cards }: { cards: PublicCard[] }) {
  return (
    <ul className="grid grid-cols-[repeat(auto-fill,minmax(8.5rem,1fr))] gap-3">
      {cards.map((card, i) => (
        <li
          // biome-ignore lint/suspicious/noArrayIndexKey: two copies of one printing may differ only in condition, so the place is part of the key
          key={`${card.item.id}-${card.variant}-${card.condition}-${i}`}
          className="flex flex-col gap-1 rounded-xl border border-zinc-200 bg-white p-2 text-sm dark:border-zinc-800 dark:bg-zinc-900"
          data-testid="public-card"
        >
          <CardPicture item={card.item} decorative />
          <span className="truncate font-semibold">{card.item.name}</span>
          <span className="truncate text-xs text-zinc-600 dark:text-zinc-400">
            {card.item.setName}
            {card.item.number ? ` #${card.item.number}` : ""}
          </span>
          <span className="text-xs text-zinc-600 dark:text-zinc-400">
            {card.grader && card.grade ? `${card.grader} ${card.grade}` : card.condition}
            {card.quantity > 1 ? ` · ${m.share_copies({ count: card.quantity })}` : ""}
          </span>
        </li>
      ))}
    </ul>
  );
}
