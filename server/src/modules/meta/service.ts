import type { DB } from "../../db/database";
import { CURRENCIES } from "@quorvel/domain";

// How old each feed may get before the client is told its data is stale.
const STALE_AFTER_MS: Record<string, number> = {
  catalog: 8 * 86_400_000,
  sealed: 8 * 86_400_000,
  prices: 2 * 86_400_000,
  fx: 2 * 86_400_000,
};

/** When prices were last recorded; it moves with every price run, so answers valued at older prices can tell. */
export async function lastPriceRun(db: DB): Promise<string | null> {
  const run = await db.selectFrom("sync_runs").select("last_success_at").where("job", "=", "prices").executeTakeFirst();
  return run?.last_success_at ?? null;
}

// The feeds whose runs change what an item is worth or how it reads.
const CATALOGUE_FEEDS = ["catalog", "sealed", "prices", "fx"];

/** Moves whenever one of the catalogue's feeds ran, so answers derived from item data can tell they are older. */
export async function catalogueVersion(db: DB): Promise<string> {
  const runs = await db
    .selectFrom("sync_runs")
    .select(["job", "last_success_at"])
    .where("job", "in", CATALOGUE_FEEDS)
    .orderBy("job")
    .execute();
  return runs.map((r) => `${r.job}:${r.last_success_at ?? ""}`).join(",");
}

export async function latestRates(db: DB): Promise<{ date: string | null; perUsd: Record<string, number> }> {
  const latest = await db
    .selectFrom("fx_rates")
    .select((eb) => eb.fn.max("date").as("date"))
    .executeTakeFirst();
  const perUsd: Record<string, number> = { USD: 1 };
  if (!latest?.date) return { date: null, perUsd };
  const rows = await db
    .selectFrom("fx_rates")
    .select(["currency", "per_usd"])
    .where("date", "=", latest.date)
    .execute();
  for (const r of rows) if ((CURRENCIES as readonly string[]).includes(r.currency)) perUsd[r.currency] = r.per_usd;
  return { date: latest.date, perUsd };
}

/** When each scheduled feed last succeeded, and whether that is too long ago. */
export async function feedFreshness(db: DB, now: number) {
  const runs = await db.selectFrom("sync_runs").selectAll().execute();
  const entry = (job: string) => {
    const at = runs.find((r) => r.job === job)?.last_success_at ?? null;
    return { lastSuccessAt: at, stale: !at || now - Date.parse(at) > STALE_AFTER_MS[job] };
  };
  return { catalog: entry("catalog"), sealed: entry("sealed"), prices: entry("prices"), fx: entry("fx") };
}

/** The announcement shown now, if any: the latest one that has started and not ended. */
export async function currentAnnouncement(db: DB, now: number) {
  const at = new Date(now).toISOString();
  const row = await db
    .selectFrom("announcements")
    .selectAll()
    .where("starts_at", "<=", at)
    .where((eb) => eb.or([eb("ends_at", "is", null), eb("ends_at", ">", at)]))
    .orderBy("starts_at", "desc")
    .executeTakeFirst();
  return row ? { id: row.id, message: row.message, level: row.level } : null;
}
