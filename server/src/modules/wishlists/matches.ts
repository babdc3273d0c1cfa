import type { BoardMatch } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { openOffersForWishes } from "../matches/open-offers";
import { ownWishlist } from "./service";

/** More matches than a screen can show would only cost time. */
const MAX_MATCHES = 200;

/**
 * Open offers on the board that sell what the wishlist asks for (the wanted printing, when a
 * row names one), newest listing first, each with the lines that answer a wished row.
 */
export async function boardMatches(db: DB, userId: string, wishlistId: string): Promise<BoardMatch[]> {
  await ownWishlist(db, userId, wishlistId);
  const page = await openOffersForWishes(db, {
    userId,
    wishlistId,
    byPrinting: true,
    withoutDismissed: false,
    limit: MAX_MATCHES,
  });
  if (!page.length) return [];
  const offerIds = page.map((p) => p.id);
  const [wished, offers, lines] = await Promise.all([
    db
      .selectFrom("wishlist_items")
      .select(["id", "item_id", "variant"])
      .where("wishlist_id", "=", wishlistId)
      .execute(),
    db
      .selectFrom("offers")
      .innerJoin("users", "users.id", "offers.user_id")
      .select([
        "offers.id",
        "offers.kind",
        "offers.title",
        "offers.amount",
        "offers.currency",
        "offers.created_at",
        "users.id as seller_id",
        "users.username",
        "users.name",
      ])
      .where("offers.id", "in", offerIds)
      .execute(),
    db
      .selectFrom("offer_lines")
      .select(["offer_id", "item_id", "variant", "condition", "quantity"])
      .where("offer_id", "in", offerIds)
      .orderBy("position")
      .execute(),
  ]);
  const rowsByItem = new Map<string, { id: string; variant: string }[]>();
  for (const w of wished) rowsByItem.set(w.item_id, [...(rowsByItem.get(w.item_id) ?? []), w]);
  const byOffer = new Map<string, BoardMatch>(
    offers.map((o) => [
      o.id,
      {
        offerId: o.id,
        kind: o.kind,
        title: o.title,
        amount: o.amount,
        currency: o.currency,
        seller: { id: o.seller_id, username: o.username, name: o.name },
        lines: [],
        createdAt: o.created_at,
      },
    ]),
  );
  for (const l of lines) {
    const row = rowsByItem.get(l.item_id)?.find((w) => w.variant === "" || w.variant === l.variant);
    if (!row) continue;
    byOffer.get(l.offer_id)?.lines.push({
      itemId: l.item_id,
      variant: l.variant,
      condition: l.condition,
      quantity: l.quantity,
      itemRowId: row.id,
    });
  }
  return page.flatMap((p) => {
    const match = byOffer.get(p.id);
    return match?.lines.length ? [match] : [];
  });
}
