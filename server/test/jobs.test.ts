import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { migrate, openDatabase, type DB } from "../src/db/database";
import { cleanupExpired, deleteDueAccounts } from "../src/jobs";
import { createUser } from "../src/modules/me/service";
import { createSession } from "../src/auth/session";
import { loadConfig } from "../src/config";
import type { AppContext } from "../src/context";

let dir: string;
let db: DB;
let ctx: AppContext;
const DAY = 86_400_000;

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-jobs-"));
  ({ db } = openDatabase(dir));
  await migrate(db);
  ctx = {
    db,
    config: loadConfig({ QUORVEL_DATA_DIR: dir }),
    mailer: { send: async () => {} },
    bus: undefined as never,
    passwordChecks: undefined as never,
    signInClients: undefined as never,
    scheduler: undefined as never,
  };
});
afterAll(async () => {
  await db.destroy();
  fs.rmSync(dir, { recursive: true, force: true });
});

const prefs = { edition: "ph" as const, currency: null, timeZone: null };

describe("background jobs", () => {
  it("deletes accounts past their grace with their export files, and nobody else", async () => {
    const due = await createUser(
      db,
      { email: "due@example.com", name: "Due", username: "due_user", passwordHash: null },
      prefs,
    );
    const kept = await createUser(
      db,
      { email: "kept@example.com", name: "Kept", username: "kept_user", passwordHash: null },
      prefs,
    );
    const now = Date.now();
    await db
      .updateTable("users")
      .set({ deletion_scheduled_at: new Date(now - 1000).toISOString() })
      .where("id", "=", due.id)
      .execute();
    await db
      .updateTable("users")
      .set({ deletion_scheduled_at: new Date(now + DAY).toISOString() })
      .where("id", "=", kept.id)
      .execute();
    fs.mkdirSync(path.join(dir, "exports"), { recursive: true });
    fs.writeFileSync(path.join(dir, "exports", "e1.json"), "{}");
    await db
      .insertInto("exports")
      .values({
        id: "e1",
        user_id: due.id,
        status: "ready",
        file_name: "e1.json",
        size: 2,
        created_at: new Date().toISOString(),
        ready_at: null,
      })
      .execute();

    expect(await deleteDueAccounts(ctx, now)).toBe(1);
    const left = await db.selectFrom("users").select("id").execute();
    expect(left.map((u) => u.id)).toEqual([kept.id]);
    expect(await db.selectFrom("profiles").select("user_id").where("user_id", "=", due.id).execute()).toEqual([]);
    expect(fs.existsSync(path.join(dir, "exports", "e1.json"))).toBe(false);
  });

  it("drops expired and long-rotated sessions but keeps live ones", async () => {
    const user = await createUser(
      db,
      { email: "s@example.com", name: "S", username: "s_user", passwordHash: null },
      prefs,
    );
    await createSession(db, user.id, 30, null);
    await createSession(db, user.id, 30, null);
    await createSession(db, user.id, 30, null);
    const [live, expired, rotated] = await db
      .selectFrom("sessions")
      .select("id")
      .where("user_id", "=", user.id)
      .execute();
    await db
      .updateTable("sessions")
      .set({ expires_at: new Date(Date.now() - 1000).toISOString() })
      .where("id", "=", expired.id)
      .execute();
    await db
      .updateTable("sessions")
      .set({ rotated_at: new Date(Date.now() - 2 * DAY).toISOString() })
      .where("id", "=", rotated.id)
      .execute();
    await cleanupExpired(ctx);
    expect(
      (await db.selectFrom("sessions").select("id").where("user_id", "=", user.id).execute()).map((s) => s.id),
    ).toEqual([live.id]);
  });
});
