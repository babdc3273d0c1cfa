import type { Migration } from "kysely";
import { type MigrationDb, required } from "../db/migration-kit";

// Work the server must do at a given time (a deadline passing, a reminder), kept in the
// database so that a restart or another instance picks it up.
export const scheduledJobsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("scheduled_jobs")
      .addColumn("key", "text", (c) => c.primaryKey())
      .addColumn("kind", "text", required)
      .addColumn("payload", "text", required)
      .addColumn("run_at", "text", required)
      .addColumn("attempts", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("locked_until", "text")
      .addColumn("last_error", "text")
      .addColumn("done_at", "text")
      .execute();
    await db.schema.createIndex("scheduled_jobs_due").on("scheduled_jobs").columns(["done_at", "run_at"]).execute();
  },
};
