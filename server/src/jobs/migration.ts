import type { Migration } from "kysely";
import { type MigrationDb, required } from "../db/migration-kit";

// Work that must happen at a given time even when the server was down at that moment: the
// end of an auction, a timer, a turn running out. One row per job; `key` names the thing the
// job is about, so that moving a deadline moves the job instead of adding a second one.
export const scheduledJobsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("scheduled_jobs")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("kind", "text", required)
      .addColumn("key", "text", (c) => c.notNull().unique())
      .addColumn("payload", "text", required)
      .addColumn("due_at", "text", required)
      .addColumn("lease_until", "text")
      .addColumn("attempts", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("last_error", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("scheduled_jobs_due").on("scheduled_jobs").columns(["due_at", "id"]).execute();
  },
};
