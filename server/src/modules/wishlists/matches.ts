import type { BoardMatch } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { nowIso } from "../../http/util";
import { restrictedSellers } from "../offers/service";
import { inChunks } from "./items";
import { ownWishlist } from "./service";

/** More matches than a screen can show would only cost time. */
const MAX_MATCHES = 200;

/**
 * Open offers on the board that sell what the wishlist asks for (the wanted printing, when a
 * row names one), newest first. The user's own offers are left out, and so are those of
 * users either side has blocked and of sellers who may not trade right now.
 */
export async function boardMatches(db: DB, userId: string, wishlistId: string): Promise<BoardMatch[]> {
  await ownWishlist(db, userId, wishlistId);
  const wished = await db
    .selectFrom("wishlist_items")
    .select(["id", "item_id", "variant"])
    .where("wishlist_id", "=", wishlistId)
    .execute();
  if (!wished.length) return [];
  const rowsByItem = new Map<string, { id: string; variant: string }[]>();
  for (const w of wished) rowsByItem.set(w.item_id, [...(rowsByItem.get(w.item_id) ?? []), w]);

  // Lines first, through the item index: a board of many offers holds few of any one card.
  const lines = await inChunks([...rowsByItem.keys()], (chunk) =>
    db
      .selectFrom("offer_lines")
      .select(["offer_id", "item_id", "variant", "condition", "quantity", "position"])
      .where("item_id", "in", chunk)
      .execute(),
  );
  const offerIds = [...new Set(lines.map((l) => l.offer_id))];
  // Offers by their keys; who may be shown is decided on the few rows that come back.
  const found = await inChunks(offerIds, (chunk) =>
    db
      .selectFrom("offers")
      .select(["id", "user_id", "kind", "title", "amount", "currency", "created_at", "status"])
      .where("id", "in", chunk)
      .execute(),
  );
  const open = found.filter((o) => o.status === "active" && o.user_id !== userId);
  const sellerIds = [...new Set(open.map((o) => o.user_id))];
  const [blocks, restricted, sellers] = await Promise.all([
    db
      .selectFrom("blocks")
      .select(["user_id", "blocked_user_id"])
      .where((eb) => eb.or([eb("user_id", "=", userId), eb("blocked_user_id", "=", userId)]))
      .execute(),
    inChunks(sellerIds, (chunk) => restrictedSellers(db, nowIso()).where("id", "in", chunk).execute()),
    inChunks(sellerIds, (chunk) =>
      db.selectFrom("users").select(["id", "username", "name"]).where("id", "in", chunk).execute(),
    ),
  ]);
  // A block works both ways: neither side sees the other's offers.
  const hidden = new Set([
    ...blocks.map((b) => (b.user_id === userId ? b.blocked_user_id : b.user_id)),
    ...restricted.map((r) => r.id),
  ]);
  const sellerById = new Map(sellers.map((u) => [u.id, u]));
  const offers = open.flatMap((o) => {
    const seller = sellerById.get(o.user_id);
    return seller && !hidden.has(o.user_id)
      ? [{ ...o, seller_id: seller.id, username: seller.username, name: seller.name }]
      : [];
  });
  const offerById = new Map(offers.map((o) => [o.id, o]));
  lines.sort((a, b) => a.position - b.position);

  const byOffer = new Map<string, BoardMatch>();
  for (const l of lines) {
    const offer = offerById.get(l.offer_id);
    const row = rowsByItem.get(l.item_id)?.find((w) => w.variant === "" || w.variant === l.variant);
    if (!offer || !row) continue;
    let match = byOffer.get(l.offer_id);
    if (!match) {
      match = {
        offerId: offer.id,
        kind: offer.kind,
        title: offer.title,
        amount: offer.amount,
        currency: offer.currency,
        seller: { id: offer.seller_id, username: offer.username, name: offer.name },
        lines: [],
        createdAt: offer.created_at,
      };
      byOffer.set(l.offer_id, match);
    }
    match.lines.push({
      itemId: l.item_id,
      variant: l.variant,
      condition: l.condition,
      quantity: l.quantity,
      itemRowId: row.id,
    });
  }
  return [...byOffer.values()]
    .sort((a, b) => b.createdAt.localeCompare(a.createdAt) || b.offerId.localeCompare(a.offerId))
    .slice(0, MAX_MATCHES);
}
