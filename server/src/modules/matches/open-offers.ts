import type { Kysely } from "kysely";
import type { Database } from "../../db/schema";
import { nowIso } from "../../http/util";
import { restrictedSellers } from "../offers/service";

/** Whose wishes an offer must answer: one of the user's wishlists, or all of them. */
export interface WishScope {
  userId: string;
  /** Only this wishlist's rows; without it every wishlist of the user counts. */
  wishlistId?: string;
  /** A row that names a printing is answered only by that printing; else the card is enough. */
  byPrinting: boolean;
  /** Leave out the offers the user dismissed from their matches. */
  withoutDismissed: boolean;
  limit: number;
}

export interface OpenOfferMatch {
  id: string;
  listedAt: string;
}

/**
 * Active board offers that sell something the user wishes for, newest listing first, leaving
 * out the user's own offers, sellers blocked either way and sellers under a restriction.
 *
 * One statement, and it starts from the wished rows: their items find the offer lines through
 * the lines' item index, and each offer is then judged from an index that holds its status,
 * seller and listing time, so the cost follows the wished cards, not the board's size, and
 * only the page is read in full afterwards. The cross join keeps SQLite from walking the whole
 * board by listing time instead.
 */
export async function openOffersForWishes(db: Kysely<Database>, scope: WishScope): Promise<OpenOfferMatch[]> {
  const { userId } = scope;
  let wishedLines = db
    .selectFrom("wishlist_items as w")
    .innerJoin("offer_lines as l", (join) => {
      const onItem = join.onRef("l.item_id", "=", "w.item_id");
      return scope.byPrinting
        ? onItem.on((eb) => eb.or([eb("w.variant", "=", ""), eb("w.variant", "=", eb.ref("l.variant"))]))
        : onItem;
    })
    .select("l.offer_id")
    .distinct()
    .where("w.user_id", "=", userId);
  if (scope.wishlistId) wishedLines = wishedLines.where("w.wishlist_id", "=", scope.wishlistId);

  let query = db
    .selectFrom(wishedLines.as("m"))
    .crossJoin("offers as o")
    .select(["o.id", "o.listed_at"])
    .whereRef("o.id", "=", "m.offer_id")
    .where("o.status", "=", "active")
    .where("o.user_id", "!=", userId)
    // A block works both ways: neither side sees the other's offers.
    .where("o.user_id", "not in", db.selectFrom("blocks").select("blocked_user_id").where("user_id", "=", userId))
    .where("o.user_id", "not in", db.selectFrom("blocks").select("user_id").where("blocked_user_id", "=", userId))
    .where("o.user_id", "not in", restrictedSellers(db, nowIso()));
  if (scope.withoutDismissed)
    query = query.where(
      "o.id",
      "not in",
      db.selectFrom("match_dismissals").select("offer_id").where("user_id", "=", userId),
    );
  const rows = await query.orderBy("o.listed_at", "desc").orderBy("o.id", "desc").limit(scope.limit).execute();
  return rows.map((r) => ({ id: r.id, listedAt: r.listed_at }));
}
