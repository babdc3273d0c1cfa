import type { Kysely, Migration } from "kysely";

// Offers of the trading board and the copies each one sells. A line keeps a snapshot of its
// copy (item, variant, condition), so that an offer still reads correctly after the seller
// edits or removes the copy in the inventory.
export const offersMigration: Migration = {
  async up(db: Kysely<any>) {
    await db.schema
      .createTable("offers")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("kind", "text", (c) => c.notNull())
      .addColumn("status", "text", (c) => c.notNull())
      .addColumn("title", "text", (c) => c.notNull())
      .addColumn("title_norm", "text", (c) => c.notNull())
      .addColumn("description", "text")
      .addColumn("amount", "real", (c) => c.notNull())
      .addColumn("currency", "text", (c) => c.notNull())
      .addColumn("sale_format", "text", (c) => c.notNull())
      .addColumn("sale_json", "text", (c) => c.notNull())
      .addColumn("delivery", "text", (c) => c.notNull())
      .addColumn("shipping_paid_by", "text")
      .addColumn("payment_tags", "text", (c) => c.notNull())
      .addColumn("region_code", "text")
      .addColumn("province_code", "text")
      .addColumn("city_code", "text")
      .addColumn("meetup_spots", "text")
      .addColumn("close_reason", "text")
      .addColumn("created_at", "text", (c) => c.notNull())
      .addColumn("updated_at", "text", (c) => c.notNull())
      .addColumn("closed_at", "text")
      .execute();
    // The board pages through active offers newest first; "My offers" through one user's.
    await db.schema.createIndex("offers_board").on("offers").columns(["status", "created_at", "id"]).execute();
    await db.schema.createIndex("offers_user").on("offers").columns(["user_id", "status", "created_at"]).execute();
    await db.schema
      .createTable("offer_lines")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("offer_id", "text", (c) => c.notNull().references("offers.id").onDelete("cascade"))
      .addColumn("position", "integer", (c) => c.notNull())
      .addColumn("copy_id", "text", (c) => c.notNull())
      .addColumn("item_id", "text", (c) => c.notNull())
      .addColumn("variant", "text", (c) => c.notNull())
      .addColumn("language", "text", (c) => c.notNull())
      .addColumn("condition", "text", (c) => c.notNull())
      .addColumn("sealed_condition", "text")
      .addColumn("grader", "text")
      .addColumn("grade", "real")
      .addColumn("quantity", "integer", (c) => c.notNull())
      .execute();
    await db.schema.createIndex("offer_lines_offer").on("offer_lines").columns(["offer_id", "position"]).execute();
    await db.schema.createIndex("offer_lines_copy").on("offer_lines").column("copy_id").execute();
  },
};
