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
  prices.unref();
  deletions.unref();
  return () => {
    clearInterval(prices);
    clearInterval(deletions);
  };
}
