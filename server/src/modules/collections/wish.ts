import { printingServes, type WishItemInput } from "@quorvel/domain";
import type { Db } from "../binders/repository";
import { addWishItems, createWishlist, deleteWishlist } from "../wishlists/service";
import type { WantedCard } from "./repository";
import { missingPrintings } from "./service";

// Putting the cards a collection or a set still lacks on a wishlist, through the wishlist
// family's own service: the one way wishlist rows are made.

/** One wishlist row per missing printing; a card wanted in any printing asks for none in particular. */
export function missingWishItems(cards: readonly WantedCard[], owned: ReadonlyMap<string, string[]>): WishItemInput[] {
  const out: WishItemInput[] = [];
  for (const card of cards) {
    const have = owned.get(card.id) ?? [];
    for (const printing of card.printings) {
      if (have.some((v) => printingServes(v, printing))) continue;
      const variant = printing === "" ? null : (card.variants.find((v) => printingServes(v, printing)) ?? null);
      out.push({ itemId: card.id, variant, quantity: 1, priority: "normal" });
    }
  }
  return out;
}

/**
 * Adds the rows to the given wishlist, or to a new one made for them. A new wishlist that
 * could not take the rows is removed again, so a failure leaves no empty list behind.
 */
export async function wishlistRows(
  db: Db,
  userId: string,
  rows: WishItemInput[],
  target: { wishlistId: string } | { name: string; source: { kind: "collection" | "manual"; id?: string } },
) {
  const created =
    "wishlistId" in target
      ? null
      : await createWishlist(db, userId, { name: target.name, visibility: "private" }, target.source);
  const wishlistId = created?.id ?? (target as { wishlistId: string }).wishlistId;
  try {
    const result = await addWishItems(db, userId, wishlistId, rows, { merge: true });
    return { wishlistId, added: result.added.length + result.updated, skipped: result.skipped.length };
  } catch (err) {
    if (created) await deleteWishlist(db, userId, created.id);
    throw err;
  }
}

/** Puts the collection's missing cards on one of the user's wishlists. */
export async function collectionToWishlist(db: Db, userId: string, wishlistId: string, collectionId: string) {
  const { cards, owned } = await missingPrintings(db, userId, collectionId);
  return wishlistRows(db, userId, missingWishItems(cards, owned), { wishlistId });
}
