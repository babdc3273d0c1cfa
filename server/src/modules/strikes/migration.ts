import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Strikes with their appeals, reports of content for staff, the public meetup spots, and the
// wanted items and dismissed board matches that matching reads.
export const trustMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("strikes")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("reason", "text", required)
      .addColumn("deal_id", "text")
      .addColumn("created_at", "text", required)
      .addColumn("expires_at", "text", required)
      .addColumn("reversed_at", "text")
      .addColumn("appeal_text", "text")
      .addColumn("appealed_at", "text")
      .addColumn("appeal_decision", "text")
      .addColumn("appeal_note", "text")
      .addColumn("decided_at", "text")
      .execute();
    await db.schema.createIndex("strikes_user").on("strikes").columns(["user_id", "created_at"]).execute();
    await db.schema.createIndex("strikes_appeals").on("strikes").columns(["appealed_at", "decided_at"]).execute();

    await db.schema
      .createTable("reports")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("reporter_id", "text", ownedByUser)
      .addColumn("target_type", "text", required)
      .addColumn("target_id", "text", required)
      .addColumn("reason", "text", required)
      .addColumn("note", "text")
      .addColumn("status", "text", required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createIndex("reports_reporter_target")
      .on("reports")
      .columns(["reporter_id", "target_type", "target_id"])
      .unique()
      .execute();
    await db.schema.createIndex("reports_open").on("reports").columns(["status", "created_at"]).execute();

    await db.schema
      .createTable("public_meetup_spots")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("name", "text", required)
      .addColumn("type", "text", required)
      .addColumn("operator", "text")
      .addColumn("region_code", "text")
      .addColumn("province_code", "text")
      .addColumn("city_code", "text")
      .addColumn("latitude", "real", required)
      .addColumn("longitude", "real", required)
      .addColumn("low_priority", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("active", "integer", (c) => c.notNull().defaultTo(1))
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createIndex("public_meetup_spots_city")
      .on("public_meetup_spots")
      .columns(["active", "city_code"])
      .execute();

    await db.schema
      .createTable("match_dismissals")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("offer_id", "text", required)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("match_dismissals_pk", ["user_id", "offer_id"])
      .execute();
    // Matching reads active offers by the items they sell.
    await db.schema.createIndex("offer_lines_item").on("offer_lines").columns(["item_id", "offer_id"]).execute();
  },
};
