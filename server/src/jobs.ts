import type { FastifyBaseLogger } from 'fastify';
import type { AppContext } from './context';
import { recordDailyPrices } from './seed/seed';

const PRICE_JOB_INTERVAL_MS = 60 * 60 * 1000;
const DELETION_JOB_INTERVAL_MS = 60 * 60 * 1000;

/** Background work: the daily price feed and the removal of accounts whose grace has passed. */
export function startJobs(ctx: AppContext, sqlite: import('better-sqlite3').Database, log: FastifyBaseLogger): () => void {
  const prices = setInterval(() => {
    recordDailyPrices(ctx.db, sqlite)
      .then((ran) => ran && log.info('recorded the day\'s demonstration prices'))
      .catch((err) => log.error({ err }, 'price job failed'));
  }, PRICE_JOB_INTERVAL_MS);
  const deletions = setInterval(() => {
    ctx.db
      .deleteFrom('users')
      .where('deletion_scheduled_at', '<=', new Date().toISOString())
      .executeTakeFirst()
      .then((r) => Number(r.numDeletedRows) && log.info({ count: Number(r.numDeletedRows) }, 'deleted accounts'))
      .catch((err) => log.error({ err }, 'deletion job failed'));
  }, DELETION_JOB_INTERVAL_MS);
  const cleanup = setInterval(() => {
    cleanupExpired(ctx).catch((err) => log.error({ err }, 'cleanup job failed'));
  }, DELETION_JOB_INTERVAL_MS);
  prices.unref();
  deletions.unref();
  cleanup.unref();
  return () => {
    clearInterval(prices);
    clearInterval(deletions);
    clearInterval(cleanup);
  };
}

// Replays come from offline queues within days; a month is plenty to keep their answers.
const IDEMPOTENCY_KEEP_MS = 30 * 86_400_000;

/** Drops expired sessions, used or expired one-time tokens and old idempotency records. */
export async function cleanupExpired({ db }: AppContext, now = Date.now()): Promise<void> {
  const iso = new Date(now).toISOString();
  await db.deleteFrom('sessions').where('expires_at', '<=', iso).execute();
  // A rotated token is only good for a short grace; a day later its row serves no purpose.
  await db.deleteFrom('sessions').where('rotated_at', '<=', new Date(now - 86_400_000).toISOString()).execute();
  await db.deleteFrom('verification_tokens').where('expires_at', '<=', iso).execute();
  await db.deleteFrom('native_auth_codes').where('expires_at', '<=', iso).execute();
  await db.deleteFrom('idempotency_keys').where('created_at', '<=', new Date(now - IDEMPOTENCY_KEEP_MS).toISOString()).execute();
}
