import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Collection imports: the file's mapping and state, and each of its rows with the match
// found for it, until the user commits (or undoes) the whole import.
export const importsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("imports")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("filename", "text", required)
      .addColumn("format", "text", required)
      .addColumn("currency", "text", required)
      .addColumn("status", "text", required)
      .addColumn("mapping_json", "text", required)
      .addColumn("row_count", "integer", required)
      .addColumn("added_copies", "integer", required)
      .addColumn("event_ids_json", "text")
      .addColumn("created_at", "text", required)
      .addColumn("committed_at", "text")
      .addColumn("undone_at", "text")
      .execute();
    await db.schema.createIndex("imports_user").on("imports").columns(["user_id", "status", "created_at"]).execute();
    await db.schema
      .createTable("import_rows")
      .addColumn("import_id", "text", (c) => c.notNull().references("imports.id").onDelete("cascade"))
      .addColumn("idx", "integer", required)
      .addColumn("line", "integer", required)
      .addColumn("cells_json", "text", required)
      .addColumn("name", "text", required)
      .addColumn("set_label", "text", required)
      .addColumn("number", "text", required)
      .addColumn("finish", "text", required)
      .addColumn("quantity", "integer")
      .addColumn("condition", "text")
      .addColumn("language", "text")
      .addColumn("price", "real")
      .addColumn("acquired_at", "text")
      .addColumn("item_id", "text")
      .addColumn("variant", "text")
      .addColumn("status", "text", required)
      .addColumn("confidence", "integer", required)
      .addColumn("match_note", "text")
      .addColumn("errors_json", "text", required)
      .addPrimaryKeyConstraint("import_rows_pk", ["import_id", "idx"])
      .execute();
    await db.schema
      .createIndex("import_rows_status")
      .on("import_rows")
      .columns(["import_id", "status", "idx"])
      .execute();
  },
};
