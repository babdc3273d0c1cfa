import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Card recognition (daily use, feedback, the sessions that added cards) and the product
// barcodes that users teach beyond the ones the catalogue carries.
export const scanMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("scan_usage")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("day", "text", required)
      .addColumn("used", "integer", required)
      .addPrimaryKeyConstraint("scan_usage_pk", ["user_id", "day"])
      .execute();
    await db.schema
      .createTable("scan_feedback")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("match", "text", required)
      .addColumn("picked_item_id", "text")
      .addColumn("correct_item_id", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("scan_feedback_user").on("scan_feedback").columns(["user_id", "created_at"]).execute();
    // A tray is added once: sending the same session again answers with the first addition.
    await db.schema
      .createTable("scan_sessions")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("session_id", "text", required)
      .addColumn("answer_json", "text", required)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("scan_sessions_pk", ["user_id", "session_id"])
      .execute();
    await db.schema
      .createTable("barcodes")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("code", "text", required)
      .addColumn("item_id", "text", required)
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("status", "text", required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("barcodes_code").on("barcodes").columns(["code", "item_id"]).unique().execute();
    await db.schema.createIndex("barcodes_user").on("barcodes").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("barcode_confirmations")
      .addColumn("barcode_id", "text", (c) => c.notNull().references("barcodes.id").onDelete("cascade"))
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("barcode_confirmations_pk", ["barcode_id", "user_id"])
      .execute();
  },
};
