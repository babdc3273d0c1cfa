import type { Migration } from "kysely";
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
