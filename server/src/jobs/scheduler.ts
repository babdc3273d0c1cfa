import type { FastifyBaseLogger } from "fastify";
import type { Kysely, Transaction } from "kysely";
import type { Database } from "../db/schema";

type Db = Kysely<Database> | Transaction<Database>;

/** A job's handler; it runs with the time the run was started at. */
export type JobHandler = (payload: Record<string, unknown>, now: number) => Promise<void>;

// A claimed job that has not finished within this long is taken as lost (its instance
// stopped) and may be claimed again.
const LEASE_MS = 5 * 60 * 1000;
// A failed run is tried again after this long, doubling up to the cap.
const RETRY_BASE_MS = 60 * 1000;
const RETRY_CAP_MS = 6 * 60 * 60 * 1000;
const DUE_PER_RUN = 100;

export interface JobSpec {
  /** Names the job: scheduling the same key again moves the job instead of adding one. */
  key: string;
  kind: string;
  runAt: string;
  payload: Record<string, unknown>;
}

/** Stores a job in the caller's transaction, so that it exists exactly when its cause does. */
export async function scheduleJob(db: Db, job: JobSpec): Promise<void> {
  const row = {
    kind: job.kind,
    payload: JSON.stringify(job.payload),
    run_at: job.runAt,
    attempts: 0,
    locked_until: null,
    last_error: null,
    done_at: null,
  };
  await db
    .insertInto("scheduled_jobs")
    .values({ key: job.key, ...row })
    .onConflict((oc) => oc.column("key").doUpdateSet(row))
    .execute();
}

/** Drops a job that has not run yet. */
export async function cancelJob(db: Db, key: string): Promise<void> {
  await db.deleteFrom("scheduled_jobs").where("key", "=", key).where("done_at", "is", null).execute();
}

/**
 * Durable scheduled work. A job is one row named by a key (one job per key: scheduling the
 * same key again moves it), stored in the caller's transaction so that it exists exactly
 * when the change that needs it does. Due jobs are claimed with a lease before they run, so
 * that two instances never run the same job at once; a job that fails is retried later.
 */
export class Scheduler {
  private readonly handlers = new Map<string, JobHandler>();

  constructor(
    private readonly db: Kysely<Database>,
    private readonly clock: () => number = Date.now,
  ) {}

  handle(kind: string, handler: JobHandler): void {
    this.handlers.set(kind, handler);
  }

  /** Runs every job that is due now, one after the other; answers how many ran. */
  async runDue(now = this.clock()): Promise<number> {
    const nowIso = new Date(now).toISOString();
    const due = await this.db
      .selectFrom("scheduled_jobs")
      .select(["key", "kind", "payload", "attempts"])
      .where("done_at", "is", null)
      .where("run_at", "<=", nowIso)
      .orderBy("run_at")
      .limit(DUE_PER_RUN)
      .execute();
    let ran = 0;
    for (const job of due) {
      const lease = new Date(now + LEASE_MS).toISOString();
      const claimed = await this.db
        .updateTable("scheduled_jobs")
        .set({ locked_until: lease, attempts: job.attempts + 1 })
        .where("key", "=", job.key)
        .where("done_at", "is", null)
        .where("run_at", "<=", nowIso)
        .where((eb) => eb.or([eb("locked_until", "is", null), eb("locked_until", "<=", nowIso)]))
        .executeTakeFirst();
      if (!claimed.numUpdatedRows) continue;
      const handler = this.handlers.get(job.kind);
      try {
        if (!handler) throw new Error(`no handler for ${job.kind}`);
        await handler(JSON.parse(job.payload), now);
        // A job moved by its own handler (or meanwhile) keeps its new time.
        await this.db
          .updateTable("scheduled_jobs")
          .set({ done_at: new Date(this.clock()).toISOString(), locked_until: null })
          .where("key", "=", job.key)
          .where("locked_until", "=", lease)
          .execute();
        ran += 1;
      } catch (err) {
        const wait = Math.min(RETRY_CAP_MS, RETRY_BASE_MS * 2 ** Math.min(job.attempts, 12));
        await this.db
          .updateTable("scheduled_jobs")
          .set({
            locked_until: null,
            run_at: new Date(now + wait).toISOString(),
            last_error: String(err instanceof Error ? err.message : err).slice(0, 500),
          })
          .where("key", "=", job.key)
          .where("locked_until", "=", lease)
          .execute();
      }
    }
    return ran;
  }

  /** Looks for due jobs every `intervalMs` until the answer is called. */
  start(intervalMs: number, log: FastifyBaseLogger): () => void {
    let running = false;
    const timer = setInterval(() => {
      if (running) return;
      running = true;
      this.runDue()
        .then((ran) => ran && log.info({ ran }, "ran scheduled jobs"))
        .catch((err) => log.error({ err }, "scheduled jobs failed"))
        .finally(() => {
          running = false;
        });
    }, intervalMs);
    timer.unref();
    return () => clearInterval(timer);
  }
}
