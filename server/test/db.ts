import { inject } from "vitest";
import { openDatabase } from "../src/db/database";
import type { DB } from "../src/db/database";

/**
 * Opens the test server's database for what no route does yet or what a test must set up
 * directly: staff roles, confirmed addresses, an older account. Closed after the change.
 */
export async function withDb<T>(run: (db: DB) => Promise<T>): Promise<T> {
  const { db } = openDatabase(inject("dataDir"), process.env.QUORVEL_TEST_DATABASE_URL || null);
  try {
    return await run(db);
  } finally {
    await db.destroy();
  }
}

export const setUser = (id: string, set: { role?: string; email_verified_at?: string; created_at?: string }) =>
  withDb((db) => db.updateTable("users").set(set).where("id", "=", id).execute());
