import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { migrate, openDatabase, type DB } from "../src/db/database";
import { Scheduler, scheduleJob } from "../src/jobs/scheduler";

// Scheduled jobs: each runs once when due, even with two runners on one database; a moved job
// waits for its new time; a failed one is tried again later.

let dir: string;
let db: DB;

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-scheduler-"));
  ({ db } = openDatabase(dir));
  await migrate(db);
});
afterAll(async () => {
  await db.destroy();
  fs.rmSync(dir, { recursive: true, force: true });
});

describe("scheduled jobs", () => {
  it("runs a due job once across two runners and leaves a moved job for its time", async () => {
    let now = Date.parse("2026-01-01T00:00:00Z");
    const clock = () => now;
    const ran: string[] = [];
    const runners = [new Scheduler(db, clock), new Scheduler(db, clock)];
    for (const r of runners) r.handle("note", async (p) => void ran.push(String(p.name)));
    await scheduleJob(db, { kind: "note", key: "a", runAt: new Date(now - 1).toISOString(), payload: { name: "a" } });
    await scheduleJob(db, {
      kind: "note",
      key: "b",
      runAt: new Date(now + 10_000).toISOString(),
      payload: { name: "b" },
    });
    // Moving a job keeps one row for its key.
    await scheduleJob(db, {
      kind: "note",
      key: "b",
      runAt: new Date(now + 20_000).toISOString(),
      payload: { name: "b" },
    });
    await Promise.all(runners.map((r) => r.runDue()));
    expect(ran).toEqual(["a"]);
    now += 15_000;
    await Promise.all(runners.map((r) => r.runDue()));
    expect(ran).toEqual(["a"]);
    now += 10_000;
    await Promise.all(runners.map((r) => r.runDue()));
    expect(ran).toEqual(["a", "b"]);
    expect(await db.selectFrom("scheduled_jobs").selectAll().where("done_at", "is", null).execute()).toEqual([]);
  });

  it("tries a failed job again later and keeps its error", async () => {
    let now = Date.parse("2026-02-01T00:00:00Z");
    let fail = true;
    const runner = new Scheduler(db, () => now);
    runner.handle("flaky", async () => {
      if (fail) throw new Error("database away");
    });
    await scheduleJob(db, { kind: "flaky", key: "f", runAt: new Date(now).toISOString(), payload: {} });
    expect(await runner.runDue()).toBe(0);
    const job = await db.selectFrom("scheduled_jobs").selectAll().where("key", "=", "f").executeTakeFirstOrThrow();
    expect(job).toMatchObject({ attempts: 1, locked_until: null, last_error: "database away", done_at: null });
    expect(Date.parse(job.run_at)).toBeGreaterThan(now);
    fail = false;
    now = Date.parse(job.run_at);
    expect(await runner.runDue()).toBe(1);
  });
});
