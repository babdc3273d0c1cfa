import { type ColumnDefinitionBuilder, type CreateTableBuilder, type Kysely, PostgresAdapter } from "kysely";

// Shared pieces of the migrations. A migration sees the database as it was when it was
// written, so it works on tables of plain columns, never on the table types of today's code.

export type MigrationDb = Kysely<Record<string, Record<string, unknown>>>;

export const required = (c: ColumnDefinitionBuilder) => c.notNull();
/** The owning user: rows go when the account goes. */
export const ownedByUser = (c: ColumnDefinitionBuilder) => c.notNull().references("users.id").onDelete("cascade");

/** What sets one copy apart from another of the same item: variant, language, condition, grading. */
export function copyAttributes<T extends string, C extends string>(table: CreateTableBuilder<T, C>) {
  return table
    .addColumn("variant", "text", required)
    .addColumn("language", "text", required)
    .addColumn("condition", "text", required)
    .addColumn("sealed_condition", "text")
    .addColumn("grader", "text")
    .addColumn("grade", "real");
}

/** The type of a column of bytes (pictures kept in the database): `blob` in SQLite, `bytea` in PostgreSQL. */
export const bytesType = (db: MigrationDb) => (db.getExecutor().adapter instanceof PostgresAdapter ? "bytea" : "blob");
