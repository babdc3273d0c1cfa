import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// A buyer's baskets: one per seller, holding board offers until they are sent as one deal
// request. A basket lapses a week after it was last renewed.
export const basketsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("baskets")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("seller_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("note", "text")
      .addColumn("delivery", "text")
      .addColumn("created_at", "text", required)
      .addColumn("expires_at", "text", required)
      .addPrimaryKeyConstraint("baskets_pk", ["user_id", "seller_id"])
      .execute();
    await db.schema
      .createTable("basket_lines")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("seller_id", "text", required)
      .addColumn("offer_id", "text", (c) => c.notNull().references("offers.id").onDelete("cascade"))
      .addColumn("quantity", "integer", required)
      .addColumn("added_at", "text", required)
      .addPrimaryKeyConstraint("basket_lines_pk", ["user_id", "offer_id"])
      .execute();
    await db.schema
      .createIndex("basket_lines_basket")
      .on("basket_lines")
      .columns(["user_id", "seller_id", "added_at"])
      .execute();
  },
};
