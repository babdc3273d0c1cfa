import type { FastifyInstance } from "fastify";
import type { AppContext } from "../../context";
import type { DB } from "../../db/database";
import { loadProfile, preferencesFromHeaders } from "../me/service";
import { CURRENCIES, INTERFACE_LANGUAGES, editionFeatures, type MetaRecord } from "@quorvel/domain";

// How old each feed may get before the client is told its data is stale.
const STALE_AFTER_MS: Record<string, number> = {
  catalog: 8 * 86_400_000,
  sealed: 8 * 86_400_000,
  prices: 2 * 86_400_000,
  fx: 2 * 86_400_000,
};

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

export function metaRoutes(app: FastifyInstance, { db }: AppContext): void {
  app.get("/v1/meta", async (request): Promise<MetaRecord> => {
    const prefs = preferencesFromHeaders(request.headers);
    const runs = await db.selectFrom("sync_runs").selectAll().execute();
    const now = Date.now();
    const freshness = Object.fromEntries(
      Object.keys(STALE_AFTER_MS).map((job) => {
        const at = runs.find((r) => r.job === job)?.last_success_at ?? null;
        return [job, { lastSuccessAt: at, stale: !at || now - Date.parse(at) > STALE_AFTER_MS[job] }];
      }),
    ) as MetaRecord["freshness"];
    const nowIso = new Date(now).toISOString();
    const announcement = await db
      .selectFrom("announcements")
      .selectAll()
      .where("starts_at", "<=", nowIso)
      .where((eb) => eb.or([eb("ends_at", "is", null), eb("ends_at", ">", nowIso)]))
      .orderBy("starts_at", "desc")
      .executeTakeFirst();
    const edition = request.auth
      ? ((await loadProfile(db, request.auth.user.id)).edition as "ph" | "global")
      : prefs.edition;
    const currency = request.auth
      ? (await loadProfile(db, request.auth.user.id)).currency
      : (prefs.currency ?? (edition === "ph" ? "PHP" : "USD"));
    return {
      fallback: false,
      socialProviders: [],
      devLogin: false,
      locales: [...INTERFACE_LANGUAGES],
      catalogLangs: ["en", "ja"],
      freshness,
      fx: await latestRates(db),
      currency,
      announcement: announcement
        ? { id: announcement.id, message: announcement.message, level: announcement.level }
        : null,
      edition,
      country: null,
      editionFeatures: editionFeatures(edition),
      features: { chat: true },
      appleNative: false,
    };
  });
}
