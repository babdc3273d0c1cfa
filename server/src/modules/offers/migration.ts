import { sql, type Migration } from "kysely";
import { copyAttributes, type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Offers of the trading board and the copies each one sells. A line keeps a snapshot of its
// copy (item, variant, condition), so that an offer still reads correctly after the seller
// edits or removes the copy in the inventory.
export const offersMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("offers")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("kind", "text", required)
      .addColumn("status", "text", required)
      .addColumn("title", "text", required)
      .addColumn("title_norm", "text", required)
      .addColumn("description", "text")
      .addColumn("amount", "real", required)
      .addColumn("currency", "text", required)
      .addColumn("sale_format", "text", required)
      .addColumn("sale_json", "text", required)
      .addColumn("delivery", "text", required)
      .addColumn("shipping_paid_by", "text")
      .addColumn("payment_tags", "text", required)
      .addColumn("region_code", "text")
      .addColumn("province_code", "text")
      .addColumn("city_code", "text")
      .addColumn("meetup_spots", "text")
      .addColumn("close_reason", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .addColumn("closed_at", "text")
      .execute();
    // The board pages through active offers newest first; "My offers" through one user's.
    await db.schema.createIndex("offers_board").on("offers").columns(["status", "created_at", "id"]).execute();
    await db.schema.createIndex("offers_user").on("offers").columns(["user_id", "status", "created_at"]).execute();
    await db.schema
      .createTable("offer_lines")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("offer_id", "text", (c) => c.notNull().references("offers.id").onDelete("cascade"))
      .addColumn("position", "integer", required)
      .addColumn("copy_id", "text", required)
      .addColumn("item_id", "text", required)
      .$call(copyAttributes)
      .addColumn("quantity", "integer", required)
      .execute();
    await db.schema.createIndex("offer_lines_offer").on("offer_lines").columns(["offer_id", "position"]).execute();
    await db.schema.createIndex("offer_lines_copy").on("offer_lines").column("copy_id").execute();
  },
};

// The board sorts by when an offer was last put in front of buyers: listing, a bump or a
// relist move it up, while `created_at` keeps the day it was first listed.
export const offerActionsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .alterTable("offers")
      .addColumn("listed_at", "text", (c) => c.notNull().defaultTo(""))
      .execute();
    await db.schema.alterTable("offers").addColumn("bumped_at", "text").execute();
    await db.schema
      .alterTable("offers")
      .addColumn("relist_count", "integer", (c) => c.notNull().defaultTo(0))
      .execute();
    await db.schema.alterTable("offers").addColumn("sold_at", "text").execute();
    await db.updateTable("offers").set({ listed_at: sql`created_at` }).execute();
    await db.schema.createIndex("offers_board_listed").on("offers").columns(["status", "listed_at", "id"]).execute();
    await db.schema
      .createIndex("offers_user_listed")
      .on("offers")
      .columns(["user_id", "status", "listed_at"])
      .execute();
  },
};

// Photos of offers. The images live as files beside the database; a row says which offer a
// photo belongs to, where it stands in the gallery and what the file is.
export const offerPhotosMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("offer_photos")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("offer_id", "text", (c) => c.notNull().references("offers.id").onDelete("cascade"))
      .addColumn("position", "integer", required)
      .addColumn("content_type", "text", required)
      .addColumn("width", "integer", required)
      .addColumn("height", "integer", required)
      .addColumn("bytes", "integer", required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("offer_photos_offer").on("offer_photos").columns(["offer_id", "position"]).execute();
  },
};
