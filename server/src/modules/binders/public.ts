import { notFound } from "../../http/errors";
import { canSee, relationTo, visibleLevels } from "../friends/relations";
import { blockedBetween } from "../conversations/service";
import type { TradeBinder } from "@quorvel/domain";
import { readSettings } from "../me/service";
import { type Db, itemViews, PLACED_COPY_COLUMNS, placedCopyView } from "./repository";

// What others see of a user's binders: the trade binder.

/**
 * The binders a user opened for trade or sale, with the copies in their pockets, as far as the
 * profile's, each binder's and each listing's visibility let the viewer see them.
 */
export async function tradeBinder(db: Db, username: string, viewerId: string | null): Promise<TradeBinder> {
  const owner = await db
    .selectFrom("users")
    .innerJoin("profiles", "profiles.user_id", "users.id")
    .select(["users.id", "users.username", "profiles.display_name", "profiles.visibility"])
    .where("users.username", "=", username.toLowerCase())
    .where("users.deletion_scheduled_at", "is", null)
    .executeTakeFirst();
  if (!owner?.username) throw notFound("no such user");
  const self = owner.id === viewerId;
  const relation = await relationTo(db, viewerId, owner.id);
  if (!self) {
    const trade = await readSettings(db, owner.id, "trade");
    if (!canSee(owner.visibility, relation) || trade.showTradeBinder === false) throw notFound("no such user");
    if (viewerId && (await blockedBetween(db, viewerId, owner.id))) throw notFound("no such user");
  }
  let q = db
    .selectFrom("binders")
    .selectAll()
    .where("user_id", "=", owner.id)
    .where((eb) => eb.or([eb("open_for_trade", "=", 1), eb("up_for_sale", "=", 1)]));
  if (!self)
    q = q
      .where("visibility", "in", visibleLevels(relation))
      .where("listing_visibility", "in", relation === "friend" ? ["everyone", "friends"] : ["everyone"]);
  const binders = await q.orderBy("created_at").execute();
  const ids = binders.map((b) => b.id);
  const rows = ids.length
    ? await db
        .selectFrom("binder_slots")
        .innerJoin("copies", (j) =>
          j.onRef("copies.id", "=", "binder_slots.copy_id").onRef("copies.binder_id", "=", "binder_slots.binder_id"),
        )
        .select([
          "binder_slots.id",
          "binder_slots.binder_id",
          "binder_slots.position",
          "binder_slots.item_id",
          "binder_slots.variant",
          ...PLACED_COPY_COLUMNS,
        ])
        .where("binder_slots.binder_id", "in", ids)
        .orderBy("binder_slots.position")
        .execute()
    : [];
  const views = await itemViews(
    db,
    rows.map((r) => r.item_id),
  );
  return {
    username: owner.username,
    displayName: owner.display_name,
    binders: binders.map((b) => ({
      id: b.id,
      name: b.name,
      openForTrade: b.open_for_trade === 1,
      upForSale: b.up_for_sale === 1,
      tradePercent: b.trade_percent,
      salePercent: b.sale_percent,
      cards: rows
        .filter((r) => r.binder_id === b.id && views.has(r.item_id))
        .map((r) => ({
          slotId: r.id,
          position: r.position,
          item: views.get(r.item_id) as NonNullable<ReturnType<typeof views.get>>,
          copy: placedCopyView(r, r.variant) as NonNullable<ReturnType<typeof placedCopyView>>,
          forTrade: b.open_for_trade === 1,
          forSale: b.up_for_sale === 1,
        })),
    })),
  };
}
