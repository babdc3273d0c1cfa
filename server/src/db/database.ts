import fs from "node:fs";
import path from "node:path";
import SQLite from "better-sqlite3";
import pg from "pg";
import {
  Kysely,
  Migrator,
  PostgresDialect,
  SqliteDialect,
  type Migration,
  type MigrationProvider,
  type SqliteDatabase,
} from "kysely";
import type { Database } from "./schema";
import { migrations } from "./migrations";

export type DB = Kysely<Database>;

export interface OpenDatabase {
  db: DB;
  /** The SQLite handle, for the seed's bulk path; null on PostgreSQL. */
  sqlite: SQLite.Database | null;
}

/**
 * Opens the database: PostgreSQL when a connection URL is given, else the SQLite file under
 * the data folder. Every query goes through Kysely, so both run the same queries; the SQLite
 * pragmas below are the only dialect-specific setup.
 */
export function openDatabase(dataDir: string, databaseUrl: string | null = null): OpenDatabase {
  if (databaseUrl) {
    const pool = new pg.Pool({ connectionString: databaseUrl, max: 10 });
    return { db: new Kysely<Database>({ dialect: new PostgresDialect({ pool }) }), sqlite: null };
  }
  fs.mkdirSync(dataDir, { recursive: true });
  const sqlite = new SQLite(path.join(dataDir, "quorvel.sqlite"));
  sqlite.pragma("journal_mode = WAL");
  sqlite.pragma("synchronous = NORMAL");
  sqlite.pragma("foreign_keys = ON");
  sqlite.pragma("busy_timeout = 5000");
  const db = new Kysely<Database>({ dialect: new SqliteDialect({ database: withStatementCache(sqlite) }) });
  return { db, sqlite };
}

// Distinct statements the server keeps prepared; lists of ids of every length make the set
// of statements open-ended, so the one used longest ago is finalized first.
const STATEMENTS_KEPT = 500;

/**
 * The SQLite handle as Kysely sees it, preparing each distinct statement once: Kysely asks for
 * a fresh statement on every query, and preparing costs about as much as running a small one.
 * Queries run one at a time on this handle and are read whole (the server streams none), so
 * a statement is never asked for again while it is still being read.
 */
function withStatementCache(sqlite: SQLite.Database): SqliteDatabase {
  const statements = new Map<string, SQLite.Statement>();
  return {
    close: () => sqlite.close(),
    prepare(sql: string) {
      let statement = statements.get(sql);
      if (statement) statements.delete(sql);
      else statement = sqlite.prepare(sql);
      statements.set(sql, statement);
      if (statements.size > STATEMENTS_KEPT) statements.delete(statements.keys().next().value!);
      return statement;
    },
  };
}

class StaticProvider implements MigrationProvider {
  async getMigrations(): Promise<Record<string, Migration>> {
    return migrations;
  }
}

export async function migrate(db: DB): Promise<void> {
  const migrator = new Migrator({ db, provider: new StaticProvider() });
  const { error, results } = await migrator.migrateToLatest();
  for (const r of results ?? []) {
    if (r.status === "Error") throw new Error(`migration ${r.migrationName} failed`);
  }
  if (error) throw error;
}

/** Whether a write failed on a unique or primary key, on either database. */
export function isUniqueViolation(err: unknown): boolean {
  const code = typeof err === "object" && err !== null && "code" in err ? err.code : undefined;
  // PostgreSQL's unique_violation, SQLite's primary key and unique constraint failures.
  return code === "23505" || code === "SQLITE_CONSTRAINT_PRIMARYKEY" || code === "SQLITE_CONSTRAINT_UNIQUE";
}
