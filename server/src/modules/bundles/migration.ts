import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Bundle drafts: a seller's bundle in the making, kept as the input typed so far. A draft
// lists nothing and reserves nothing; it becomes a bundle when the seller lists it.
export const bundleDraftsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("bundle_drafts")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("draft_json", "text", required)
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema.createIndex("bundle_drafts_user").on("bundle_drafts").columns(["user_id", "updated_at"]).execute();
  },
};
