import type { BoardMatch } from "@quorvel/domain";
import type { ExpressionBuilder } from "kysely";
import type { DB } from "../../db/database";
import type { Database } from "../../db/schema";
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

  // Lines first, through the item index (a board of many offers holds few of any one card),
  // then their offers by key: the cross join keeps SQLite from walking every open offer.
  const hidden = (eb: ExpressionBuilder<Database, "offers">) =>
    eb.and([
      eb("offers.status", "=", "active"),
      eb("offers.user_id", "!=", userId),
      // A block works both ways: neither side sees the other's offers.
      eb("offers.user_id", "not in", eb.selectFrom("blocks").select("blocked_user_id").where("user_id", "=", userId)),
      eb("offers.user_id", "not in", eb.selectFrom("blocks").select("user_id").where("blocked_user_id", "=", userId)),
      eb("offers.user_id", "not in", restrictedSellers(db, nowIso())),
    ]);
  const lines = await inChunks([...rowsByItem.keys()], (chunk) =>
    db
      .selectFrom("offer_lines")
      .crossJoin("offers")
      .select([
        "offer_lines.offer_id",
        "offer_lines.item_id",
        "offer_lines.variant",
        "offer_lines.condition",
        "offer_lines.quantity",
        "offer_lines.position",
        "offers.user_id",
        "offers.kind",
        "offers.title",
        "offers.amount",
        "offers.currency",
        "offers.created_at",
      ])
      .whereRef("offers.id", "=", "offer_lines.offer_id")
      .where("offer_lines.item_id", "in", chunk)
      .where(hidden)
      .execute(),
  );
  const sellerIds = [...new Set(lines.map((l) => l.user_id))];
  const sellers = await inChunks(sellerIds, (chunk) =>
    db.selectFrom("users").select(["id", "username", "name"]).where("id", "in", chunk).execute(),
  );
  const sellerById = new Map(sellers.map((u) => [u.id, u]));
  lines.sort((a, b) => a.position - b.position);

  const byOffer = new Map<string, BoardMatch>();
  for (const l of lines) {
    const seller = sellerById.get(l.user_id);
    const row = rowsByItem.get(l.item_id)?.find((w) => w.variant === "" || w.variant === l.variant);
    if (!seller || !row) continue;
    let match = byOffer.get(l.offer_id);
    if (!match) {
      match = {
        offerId: l.offer_id,
        kind: l.kind,
        title: l.title,
        amount: l.amount,
        currency: l.currency,
        seller: { id: seller.id, username: seller.username, name: seller.name },
        lines: [],
        createdAt: l.created_at,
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
