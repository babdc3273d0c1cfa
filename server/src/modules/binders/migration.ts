import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Binders with their layout, settings and fill rule, and the planned pockets (slots) in them.
// A slot plans one catalogue item in one variant at a fixed position and may hold one unit of
// an owned lot; the lot itself records the binder it lives in.
export const bindersMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("binders")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("name", "text", required)
      .addColumn("kind", "text", required)
      .addColumn("visibility", "text", required)
      .addColumn("special", "text")
      .addColumn("page_rows", "integer", required)
      .addColumn("page_cols", "integer", required)
      .addColumn("page_count", "integer")
      .addColumn("side_by_side", "integer", required)
      .addColumn("single_first_page", "integer", required)
      .addColumn("single_last_page", "integer", required)
      .addColumn("open_for_trade", "integer", required)
      .addColumn("up_for_sale", "integer", required)
      .addColumn("sale_percent", "integer", required)
      .addColumn("trade_percent", "integer", required)
      .addColumn("listing_visibility", "text", required)
      .addColumn("rule_json", "text")
      .addColumn("collection_id", "text")
      .addColumn("rule_lang", "text", required)
      .addColumn("rule_sort_json", "text", required)
      .addColumn("rule_sections_json", "text", required)
      .addColumn("rule_break", "text", required)
      .addColumn("rule_sync", "text", required)
      .addColumn("auto_assign", "integer", required)
      .addColumn("last_sync_json", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema.createIndex("binders_user").on("binders").columns(["user_id", "created_at"]).execute();
    // The nightly sync walks only the binders that asked for it.
    await db.schema.createIndex("binders_sync").on("binders").columns(["rule_sync", "id"]).execute();
    await db.schema
      .createTable("binder_slots")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("binder_id", "text", (c) => c.notNull().references("binders.id").onDelete("cascade"))
      .addColumn("position", "integer", required)
      .addColumn("item_id", "text", (c) => c.notNull().references("items.id"))
      .addColumn("variant", "text", required)
      .addColumn("copy_id", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createIndex("binder_slots_position")
      .on("binder_slots")
      .columns(["binder_id", "position"])
      .unique()
      .execute();
    await db.schema.createIndex("binder_slots_item").on("binder_slots").columns(["binder_id", "item_id"]).execute();
    await db.schema.createIndex("binder_slots_copy").on("binder_slots").column("copy_id").execute();
    await db.schema.createIndex("copies_binder").on("copies").columns(["binder_id", "item_id"]).execute();
  },
};
