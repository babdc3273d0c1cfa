// The deck being built as a list of printings and their counts.

export interface DeckEntry<Item> {
  itemId: string;
  count: number;
  item: Item | null;
}

/**
 * The list with one printing replaced by another, in its place. When the deck already holds the
 * new printing, the two rows become one (at most `countMax` copies), so no printing is listed
 * twice.
 */
export function swapPrinting<Item extends { id: string }>(
  entries: DeckEntry<Item>[],
  fromItemId: string,
  to: Item,
  countMax: number,
): DeckEntry<Item>[] {
  const from = entries.find((e) => e.itemId === fromItemId);
  if (!from || to.id === fromItemId) return entries;
  const existing = entries.find((e) => e.itemId === to.id);
  return entries.flatMap((e) => {
    if (e.itemId === to.id) return [];
    if (e.itemId !== fromItemId) return [e];
    return [{ itemId: to.id, item: to, count: Math.min(countMax, from.count + (existing?.count ?? 0)) }];
  });
}
