import type { FastifyBaseLogger } from "fastify";
import type { Kysely, Transaction } from "kysely";
import type { Database, ScheduledJobTable } from "../db/schema";
import { newId } from "../http/util";

type Db = Kysely<Database> | Transaction<Database>;

/** How often the runner looks for due jobs; a deadline is kept to within about this much. */
export const JOB_POLL_MS = 1000;
/** How long a runner holds a job; a runner that dies mid-job gives it up after this. */
export const JOB_LEASE_MS = 30_000;
/** Jobs taken per look; the rest wait for the next one. */
const JOBS_PER_POLL = 20;
/** A failed job is tried again after this, times the number of attempts (at most an hour). */
const RETRY_STEP_MS = 5000;
const MAX_RETRY_MS = 3_600_000;

export interface JobSpec {
  kind: string;
  key: string;
  dueAt: Date;
  payload?: Record<string, unknown>;
}

/**
 * Schedules a job inside the caller's transaction, so that it exists exactly when the change
 * that needs it does. A job with the same key is moved to the new time instead.
 */
export async function scheduleJob(db: Db, job: JobSpec): Promise<void> {
  const dueAt = job.dueAt.toISOString();
  const payload = JSON.stringify(job.payload ?? {});
  await db
    .insertInto("scheduled_jobs")
    .values({
      id: newId(),
      kind: job.kind,
      key: job.key,
      payload,
      due_at: dueAt,
      lease_until: null,
      attempts: 0,
      last_error: null,
      created_at: new Date().toISOString(),
    })
    .onConflict((oc) => oc.column("key").doUpdateSet({ kind: job.kind, payload, due_at: dueAt, attempts: 0 }))
    .execute();
}

export async function cancelJob(db: Db, key: string): Promise<void> {
  await db.deleteFrom("scheduled_jobs").where("key", "=", key).execute();
}

export type JobHandler = (payload: Record<string, unknown>, job: ScheduledJobTable) => Promise<void>;

/**
 * Runs due jobs. A job is taken by setting its lease with a guarded update, so two runners
 * (two server instances on one database) never run it together; it is removed once its
 * handler succeeded, unless the handler moved it to a later time meanwhile. Handlers must be
 * safe to run twice: a runner that dies after the work and before the removal leaves the job
 * to be run again when the lease ends.
 */
export class JobRunner {
  private readonly handlers = new Map<string, JobHandler>();
  private timer: NodeJS.Timeout | null = null;
  private running: Promise<void> | null = null;

  constructor(
    private readonly db: Kysely<Database>,
    private readonly log: FastifyBaseLogger,
    private readonly clock: () => number = Date.now,
  ) {}

  handle(kind: string, handler: JobHandler): void {
    this.handlers.set(kind, handler);
  }

  start(pollMs = JOB_POLL_MS): void {
    if (this.timer) return;
    this.timer = setInterval(() => void this.runDue(), pollMs);
    this.timer.unref();
    void this.runDue();
  }

  async stop(): Promise<void> {
    if (this.timer) clearInterval(this.timer);
    this.timer = null;
    await this.running;
  }

  /** Runs every job due now; one pass at a time. Answers how many ran. */
  async runDue(): Promise<number> {
    if (this.running) return 0;
    let ran = 0;
    this.running = (async () => {
      const now = this.clock();
      const nowIso = new Date(now).toISOString();
      const due = await this.db
        .selectFrom("scheduled_jobs")
        .selectAll()
        .where("due_at", "<=", nowIso)
        .where((eb) => eb.or([eb("lease_until", "is", null), eb("lease_until", "<", nowIso)]))
        .orderBy("due_at")
        .orderBy("id")
        .limit(JOBS_PER_POLL)
        .execute();
      for (const job of due) if (await this.runOne(job, now)) ran += 1;
    })()
      .catch((err) => this.log.error({ err }, "job runner failed"))
      .finally(() => {
        this.running = null;
      });
    await this.running;
    return ran;
  }

  private async runOne(job: ScheduledJobTable, now: number): Promise<boolean> {
    const lease = new Date(now + JOB_LEASE_MS).toISOString();
    const taken = await this.db
      .updateTable("scheduled_jobs")
      .set({ lease_until: lease })
      .where("id", "=", job.id)
      .where("due_at", "=", job.due_at)
      .where((eb) =>
        job.lease_until === null ? eb("lease_until", "is", null) : eb("lease_until", "=", job.lease_until),
      )
      .executeTakeFirst();
    if (!taken.numUpdatedRows) return false;
    const handler = this.handlers.get(job.kind);
    try {
      if (!handler) throw new Error(`no handler for job kind ${job.kind}`);
      await handler(JSON.parse(job.payload) as Record<string, unknown>, job);
      // A handler that moved its own job (a later deadline) leaves it for that time.
      await this.db.deleteFrom("scheduled_jobs").where("id", "=", job.id).where("due_at", "=", job.due_at).execute();
      await this.db
        .updateTable("scheduled_jobs")
        .set({ lease_until: null })
        .where("id", "=", job.id)
        .where("lease_until", "=", lease)
        .execute();
      return true;
    } catch (err) {
      const attempts = job.attempts + 1;
      const retryAt = new Date(now + Math.min(MAX_RETRY_MS, RETRY_STEP_MS * attempts)).toISOString();
      this.log.error({ err, job: job.key, attempts }, "scheduled job failed");
      await this.db
        .updateTable("scheduled_jobs")
        .set({ lease_until: null, attempts, due_at: retryAt, last_error: String(err).slice(0, 500) })
        .where("id", "=", job.id)
        .where("lease_until", "=", lease)
        .execute();
      return false;
    }
  }
}
