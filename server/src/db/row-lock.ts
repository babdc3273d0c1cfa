import { type Kysely, sql, type Transaction } from "kysely";
import type { Database } from "./schema";

type Db = Transaction<Database> | Kysely<Database>;

/**
 * Holds a row until the transaction ends, so that work which reads and then writes on its
 * behalf (a count against a limit, a step of a state machine) runs one at a time and reads
 * what the one before it wrote. PostgreSQL needs it; SQLite runs one write transaction at a
 * time anyway. A row that does not exist holds nothing; the reads after it say so.
 */
export async function holdRow(trx: Db, table: "users" | "deals", id: string): Promise<void> {
  await sql`update ${sql.table(table)} set id = id where id = ${id}`.execute(trx);
}
