import type { FastifyBaseLogger } from "fastify";
import fs from "node:fs";
import path from "node:path";
import type { AppContext } from "./context";
import { recordDailyPrices } from "./seed/seed";
import { runAppendSync } from "./modules/binders/sync";
import { runPriceAlerts } from "./modules/wishlists/alerts";
import { notifier } from "./modules/wishlists/notify";
import { startDueCollections } from "./modules/collections/service";
import { handleSaleJobs, saleEngine } from "./modules/sales/engine";

const PRICE_JOB_INTERVAL_MS = 60 * 60 * 1000;
const DELETION_JOB_INTERVAL_MS = 60 * 60 * 1000;
const BINDER_SYNC_INTERVAL_MS = 60 * 60 * 1000;
// Prices change once a day; an hourly look tells a user soon after the day's prices arrive.
const PRICE_ALERT_INTERVAL_MS = 60 * 60 * 1000;
// An auction ends, and a claim's turn runs out, to the second; a look every second keeps them.
const SCHEDULED_JOB_POLL_MS = 1000;

/**
 * Background work: the daily price feed, wishlist price alerts, the removal of accounts whose
 * grace has passed, the nightly run of binders that add new cards at the end, and the
 * scheduled jobs of sales.
 */
export function startJobs(
  ctx: AppContext,
  sqlite: import("better-sqlite3").Database | null,
  log: FastifyBaseLogger,
): () => void {
  const prices = setInterval(() => {
    recordDailyPrices(ctx.db, sqlite)
      .then((ran) => {
        if (!ran) return;
        ctx.catalog?.invalidate();
        log.info("recorded the day's demonstration prices");
      })
      .catch((err) => log.error({ err }, "price job failed"));
  }, PRICE_JOB_INTERVAL_MS);
  const deletions = setInterval(() => {
    deleteDueAccounts(ctx)
      .then((count) => count && log.info({ count }, "deleted accounts"))
      .catch((err) => log.error({ err }, "deletion job failed"));
  }, DELETION_JOB_INTERVAL_MS);
  const cleanup = setInterval(() => {
    cleanupExpired(ctx).catch((err) => log.error({ err }, "cleanup job failed"));
  }, DELETION_JOB_INTERVAL_MS);
  // Checked hourly; the run itself happens once per UTC day, after midnight.
  const binderSync = setInterval(() => {
    runAppendSync(ctx.db)
      .then((r) => r.added && log.info(r, "added new matches to binders"))
      .catch((err) => log.error({ err }, "binder sync failed"));
  }, BINDER_SYNC_INTERVAL_MS);
  const notify = notifier(ctx.db, ctx.bus);
  const alerts = setInterval(() => {
    runPriceAlerts(ctx.db, notify)
      .then((count) => count && log.info({ count }, "sent price alerts"))
      .catch((err) => log.error({ err }, "price alert job failed"));
  }, PRICE_ALERT_INTERVAL_MS);
  // Upcoming collections start on their day in Philippine time; an hourly look is close enough.
  const upcoming = setInterval(() => {
    startDueCollections(ctx.db, notify)
      .then((count) => count && log.info({ count }, "started upcoming collections"))
      .catch((err) => log.error({ err }, "collection start job failed"));
  }, BINDER_SYNC_INTERVAL_MS);
  upcoming.unref();
  handleSaleJobs(ctx.scheduler, saleEngine(ctx));
  const stopScheduler = ctx.scheduler.start(SCHEDULED_JOB_POLL_MS, log);
  // Deadlines kept in the database (auction ends, turns) run here, also after a restart.
  alerts.unref();
  prices.unref();
  deletions.unref();
  cleanup.unref();
  binderSync.unref();
  return () => {
    clearInterval(prices);
    clearInterval(deletions);
    clearInterval(cleanup);
    clearInterval(binderSync);
    clearInterval(alerts);
    clearInterval(upcoming);
    stopScheduler();
  };
}

// Replays come from offline queues within days; a month is plenty to keep their answers.
const IDEMPOTENCY_KEEP_MS = 30 * 86_400_000;

/** Drops expired sessions, used or expired one-time tokens and old idempotency records. */
export async function cleanupExpired({ db }: AppContext, now = Date.now()): Promise<void> {
  const iso = new Date(now).toISOString();
  await db.deleteFrom("sessions").where("expires_at", "<=", iso).execute();
  // A rotated token is only good for a short grace; a day later its row serves no purpose.
  await db
    .deleteFrom("sessions")
    .where("rotated_at", "<=", new Date(now - 86_400_000).toISOString())
    .execute();
  await db.deleteFrom("verification_tokens").where("expires_at", "<=", iso).execute();
  await db.deleteFrom("native_auth_codes").where("expires_at", "<=", iso).execute();
  await db
    .deleteFrom("idempotency_keys")
    .where("created_at", "<=", new Date(now - IDEMPOTENCY_KEEP_MS).toISOString())
    .execute();
}

/** Removes accounts whose deletion grace has passed, with their export files. */
export async function deleteDueAccounts({ db, config }: AppContext, now = Date.now()): Promise<number> {
  const due = await db
    .selectFrom("users")
    .select("id")
    .where("deletion_scheduled_at", "<=", new Date(now).toISOString())
    .execute();
  if (!due.length) return 0;
  const ids = due.map((u) => u.id);
  const files = await db.selectFrom("exports").select("file_name").where("user_id", "in", ids).execute();
  // Rows cascade from the user; the files are removed after the rows so none is left unlisted.
  await db.deleteFrom("users").where("id", "in", ids).execute();
  for (const f of files) if (f.file_name) fs.rmSync(path.join(config.dataDir, "exports", f.file_name), { force: true });
  return ids.length;
}
