import type { Migration } from "kysely";
import type { MigrationDb } from "../../db/migration-kit";

// The portfolio's timeline reads the inventory journal of one user, newest first.
export const portfolioMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createIndex("inventory_events_user_created")
      .on("inventory_events")
      .columns(["user_id", "created_at", "id"])
      .execute();
  },
};
