import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Grading submissions: one raw copy at a grader, its states and its result.
export const gradingMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("grading_submissions")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("copy_id", "text", required)
      .addColumn("item_id", "text", required)
      .addColumn("variant", "text", required)
      .addColumn("company", "text", required)
      .addColumn("status", "text", required)
      .addColumn("sent_at", "text", required)
      .addColumn("service_level", "text")
      .addColumn("cost", "real")
      .addColumn("currency", "text")
      .addColumn("tracking", "text")
      .addColumn("note", "text")
      .addColumn("result_json", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema
      .createIndex("grading_submissions_user")
      .on("grading_submissions")
      .columns(["user_id", "created_at"])
      .execute();
  },
};
