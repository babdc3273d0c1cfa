import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Wishlists and the rows they hold. A row keeps its owner beside its list, so that the
// hearts on card tiles read one user's wished items through one index.
export const wishlistsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("wishlists")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("name", "text", required)
      .addColumn("description", "text")
      .addColumn("visibility", "text", required)
      .addColumn("source", "text", required)
      .addColumn("source_id", "text")
      .addColumn("alerts_enabled", "integer", (c) => c.notNull().defaultTo(1))
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema.createIndex("wishlists_user").on("wishlists").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("wishlist_items")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("wishlist_id", "text", (c) => c.notNull().references("wishlists.id").onDelete("cascade"))
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("item_id", "text", required)
      // The empty string stands for "any printing", so that the unique index below holds.
      .addColumn("variant", "text", (c) => c.notNull().defaultTo(""))
      .addColumn("quantity", "integer", required)
      .addColumn("priority", "text", required)
      .addColumn("target_price", "real")
      .addColumn("currency", "text")
      .addColumn("alert_enabled", "integer", (c) => c.notNull().defaultTo(1))
      .addColumn("alert_state", "text")
      .addColumn("alert_fired_at", "text")
      .addColumn("note", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema
      .createIndex("wishlist_items_row")
      .on("wishlist_items")
      .columns(["wishlist_id", "item_id", "variant"])
      .unique()
      .execute();
    await db.schema.createIndex("wishlist_items_user").on("wishlist_items").columns(["user_id", "item_id"]).execute();
    // The alert job walks the rows that carry a target price.
    await db.schema.createIndex("wishlist_items_target").on("wishlist_items").columns(["target_price"]).execute();
    // Board matches look up the open offers that sell given items on `offer_lines_item`, which
    // the board's own migration creates.
  },
};
