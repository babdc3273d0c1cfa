/** One lot of the user's copies, as the extras arithmetic sees it. */
export interface Lot {
  copyId: string;
  itemId: string;
  /** The card's folded name: decks need a name, and any printing of it plays. */
  name: string;
  quantity: number;
  /** Copies promised in a pending sale cannot be offered again. */
  reserved: number;
  graded: boolean;
}

export interface Needs {
  /** Copies of one printing that wishlists and collections ask for. */
  byItem: Map<string, number>;
  /** Copies of one card name the decks ask for, and the printings the decks chose. */
  byName: Map<string, { count: number; items: Set<string> }>;
}

export interface Surplus {
  itemId: string;
  owned: number;
  needed: number;
  extra: number;
  copyIds: string[];
}

/**
 * Which copies are left once every need is served. Each printing first keeps what is asked
 * of it by id (wishlists, collections) plus `keep` spare copies; deck needs are then served
 * by name, from the printings the decks chose first and from other printings after. What
 * remains is extra, up to the copies that are free to offer (graded copies only when
 * `includeGraded`); the lots to offer come most plentiful first.
 */
export function surplus(lots: Lot[], needs: Needs, options: { keep: number; includeGraded: boolean }): Surplus[] {
  const owned = new Map<string, number>();
  const nameOf = new Map<string, string>();
  for (const lot of lots) {
    // Copies promised in a sale are leaving; they serve no need and are no extra.
    owned.set(lot.itemId, (owned.get(lot.itemId) ?? 0) + lot.quantity - lot.reserved);
    nameOf.set(lot.itemId, lot.name);
  }
  const held = new Map<string, number>();
  for (const [itemId, n] of owned) held.set(itemId, Math.min(n, (needs.byItem.get(itemId) ?? 0) + options.keep));

  const itemsOfName = new Map<string, string[]>();
  for (const [itemId, name] of nameOf) itemsOfName.set(name, [...(itemsOfName.get(name) ?? []), itemId]);
  for (const [name, need] of needs.byName) {
    let left = need.count;
    const order = (itemsOfName.get(name) ?? []).sort(
      (a, b) => Number(need.items.has(b)) - Number(need.items.has(a)) || a.localeCompare(b),
    );
    for (const itemId of order) {
      if (left <= 0) break;
      const free = (owned.get(itemId) ?? 0) - (held.get(itemId) ?? 0);
      const take = Math.min(free, left);
      held.set(itemId, (held.get(itemId) ?? 0) + take);
      left -= take;
    }
  }

  const out: Surplus[] = [];
  for (const [itemId, n] of owned) {
    const needed = held.get(itemId) ?? 0;
    const offerable = lots
      .filter((l) => l.itemId === itemId && (options.includeGraded || !l.graded) && l.quantity > l.reserved)
      .sort((a, b) => b.quantity - b.reserved - (a.quantity - a.reserved) || a.copyId.localeCompare(b.copyId));
    const free = offerable.reduce((sum, l) => sum + l.quantity - l.reserved, 0);
    const extra = Math.min(n - needed, free);
    if (extra > 0) out.push({ itemId, owned: n, needed, extra, copyIds: offerable.map((l) => l.copyId) });
  }
  return out;
}
