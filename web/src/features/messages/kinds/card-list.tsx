// The cards a card message shows, each linking to its catalogue page.
import { Link } from "@tanstack/react-router";
import type { CardRef } from "../api";

export function CardList({ cards }: { cards: CardRef[] }) {
  return (
    <ul className="mt-1 flex flex-col gap-0.5 text-xs">
      {cards.map((card, i) => (
        // biome-ignore lint/suspicious/noArrayIndexKey: the same card may be attached twice, so its place in the message is part of its key
        <li key={`${card.itemId}-${i}`}>
          <Link
            to="/items/$itemId"
            params={{ itemId: card.itemId }}
            className="font-semibold underline-offset-2 hover:underline"
          >
            {card.name}
            {card.number ? ` #${card.number}` : ""}
          </Link>
        </li>
      ))}
    </ul>
  );
}
