import type { Migration } from "kysely";
import type { MigrationDb } from "../../db/migration-kit";

// A graded copy keeps the number of its grader's certificate, so that a collector can look the
// slab up and a buyer can check it. Copies from before have none.
export const copyCertificates: Migration = {
  async up(db: MigrationDb) {
    await db.schema.alterTable("copies").addColumn("cert_number", "text").execute();
  },
};
