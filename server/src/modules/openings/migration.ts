import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Logged pack openings and the cards each gave. A pull keeps the copy it became, if any,
// and its item, so that pull rates read across all users' openings of a set.
export const openingsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("openings")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("product_item_id", "text")
      .addColumn("set_id", "text")
      .addColumn("from_copy_id", "text")
      .addColumn("place", "text")
      .addColumn("opened_at", "text", required)
      .addColumn("price_paid", "real")
      .addColumn("currency", "text")
      .addColumn("note", "text")
      .addColumn("added_to_collection", "integer", required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("openings_user").on("openings").columns(["user_id", "created_at", "id"]).execute();
    await db.schema.createIndex("openings_set").on("openings").columns(["set_id"]).execute();
    await db.schema
      .createTable("opening_pulls")
      .addColumn("opening_id", "text", (c) => c.notNull().references("openings.id").onDelete("cascade"))
      .addColumn("idx", "integer", required)
      .addColumn("item_id", "text", required)
      .addColumn("variant", "text", required)
      .addColumn("quantity", "integer", required)
      .addColumn("copy_id", "text")
      .addPrimaryKeyConstraint("opening_pulls_pk", ["opening_id", "idx"])
      .execute();
  },
};
