import crypto from "node:crypto";
import type { z } from "zod";
import type { DB } from "../../db/database";
import type { ProfileTable, UserTable } from "../../db/schema";
import { json, newId, nowIso } from "../../http/util";
import {
  alertSettings,
  chatSettings,
  currency as currencySchema,
  defaultCardLanguages,
  isKnownTimeZone,
  notificationSettings,
  settingsPatch,
  tradeSettings,
  type MeRecord,
  type SessionUser,
} from "@quorvel/domain";

export interface Preferences {
  edition: "ph" | "global";
  currency: string | null;
  timeZone: string | null;
}

/** Reads the client's edition, currency and time zone headers, ignoring values we cannot use. */
export function preferencesFromHeaders(headers: Record<string, string | string[] | undefined>): Preferences {
  const one = (name: string) => {
    const v = headers[name];
    return typeof v === "string" ? v.trim() : null;
  };
  const edition = one("x-quorvel-edition") === "global" ? "global" : "ph";
  const cur = one("x-quorvel-currency");
  const tz = one("x-quorvel-timezone");
  return {
    edition,
    currency: cur && currencySchema.safeParse(cur).success ? cur : null,
    timeZone: tz && tz.length <= 64 && isKnownTimeZone(tz) ? tz : null,
  };
}

// Referral tags use letters and the digits 2-9 only, so that they survive being read aloud.
const TAG_ALPHABET = "abcdefghijklmnopqrstuvwxyz23456789";
export function newReferralTag(): string {
  const bytes = crypto.randomBytes(8);
  return Array.from(bytes, (b) => TAG_ALPHABET[b % TAG_ALPHABET.length]).join("");
}

export async function createUser(
  db: DB,
  input: {
    email: string;
    name: string;
    username: string | null;
    passwordHash: string | null;
    verified?: boolean;
    role?: string;
  },
  prefs: Preferences,
): Promise<UserTable> {
  const now = nowIso();
  const user: UserTable = {
    id: newId(),
    email: input.email,
    name: input.name,
    username: input.username,
    password_hash: input.passwordHash,
    role: input.role ?? "user",
    email_verified_at: input.verified ? now : null,
    restriction_kind: null,
    restriction_reason: null,
    restriction_note: null,
    restriction_until: null,
    deletion_scheduled_at: null,
    referral_tag: newReferralTag(),
    referred_by: null,
    created_at: now,
    updated_at: now,
  };
  await db.transaction().execute(async (trx) => {
    await trx.insertInto("users").values(user).execute();
    await trx
      .insertInto("profiles")
      .values({
        user_id: user.id,
        display_name: input.name,
        bio: null,
        date_of_birth: null,
        edition: prefs.edition,
        language: "en",
        currency: prefs.currency ?? (prefs.edition === "ph" ? "PHP" : "USD"),
        time_zone: prefs.timeZone ?? "Asia/Manila",
        region_code: null,
        province_code: null,
        city_code: null,
        edition_notice_seen_at: null,
        visibility: "public",
        links: "{}",
        contact_methods: "[]",
        updated_at: now,
      })
      .execute();
  });
  return user;
}

export function userView(user: UserTable): SessionUser {
  return {
    id: user.id,
    name: user.name,
    email: user.email,
    username: user.username,
    role: user.role,
    emailVerified: user.email_verified_at !== null,
    createdAt: user.created_at,
  };
}

export function profileView(p: ProfileTable, user: UserTable) {
  return {
    displayName: p.display_name,
    bio: p.bio,
    dateOfBirth: p.date_of_birth,
    edition: p.edition as "ph" | "global",
    language: p.language,
    currency: p.currency,
    timeZone: p.time_zone,
    regionCode: p.region_code,
    provinceCode: p.province_code,
    cityCode: p.city_code,
    editionNoticeSeenAt: p.edition_notice_seen_at,
    visibility: p.visibility,
    links: json<Record<string, string>>(p.links, {}),
    contactMethods: json<unknown[]>(p.contact_methods, []),
    referralTag: user.referral_tag,
    deletionScheduledAt: user.deletion_scheduled_at,
  };
}

// Each settings record is stored as JSON under its kind and read back merged over its
// defaults, so adding a setting later needs no migration.
export const SETTING_KINDS = {
  settings: {
    schema: settingsPatch,
    defaults: (p: ProfileTable) => ({
      analyticsConsent: null,
      catalogLangs: defaultCardLanguages(p.edition as "ph" | "global", p.language),
      defaultCondition: "NM",
      defaultLanguage: "en",
      hidePrices: false,
      biometricLock: false,
    }),
  },
  notification: {
    schema: notificationSettings,
    defaults: () => ({ categories: {}, quietHours: null, weeklySummary: true }),
  },
  alert: { schema: alertSettings, defaults: () => alertSettings.parse({}) },
  trade: {
    schema: tradeSettings,
    defaults: () => ({
      openToTrades: true,
      showTradeBinder: true,
      autoListExtras: false,
      meetupOnly: false,
      note: null,
    }),
  },
  chat: {
    schema: chatSettings,
    defaults: () => ({ readReceipts: true, showPresence: true, allowMessagesFrom: "everyone", sendOnEnter: true }),
  },
} satisfies Record<string, { schema: z.ZodType; defaults: (p: ProfileTable) => Record<string, unknown> }>;
export type SettingKind = keyof typeof SETTING_KINDS;

export async function loadProfile(db: DB, userId: string): Promise<ProfileTable> {
  return db.selectFrom("profiles").selectAll().where("user_id", "=", userId).executeTakeFirstOrThrow();
}

export async function readSetting(db: DB, userId: string, kind: string, fallback: unknown): Promise<unknown> {
  const row = await db
    .selectFrom("user_settings")
    .select("value")
    .where("user_id", "=", userId)
    .where("kind", "=", kind)
    .executeTakeFirst();
  return row ? json(row.value, fallback) : fallback;
}

export async function readSettings(
  db: DB,
  userId: string,
  kind: SettingKind,
  profile?: ProfileTable,
): Promise<Record<string, unknown>> {
  const p = profile ?? (await loadProfile(db, userId));
  const defaults = SETTING_KINDS[kind].defaults(p);
  const stored = (await readSetting(db, userId, kind, {})) as Record<string, unknown>;
  return { ...defaults, ...stored };
}

export async function writeSetting(db: DB, userId: string, kind: string, value: unknown): Promise<void> {
  const now = nowIso();
  await db
    .insertInto("user_settings")
    .values({ user_id: userId, kind, value: JSON.stringify(value), updated_at: now })
    .onConflict((oc) => oc.columns(["user_id", "kind"]).doUpdateSet({ value: JSON.stringify(value), updated_at: now }))
    .execute();
}

export async function meRecord(db: DB, user: UserTable): Promise<MeRecord> {
  const profile = await loadProfile(db, user.id);
  const settings = await readSettings(db, user.id, "settings", profile);
  return { user: userView(user), profile: profileView(profile, user), settings: settings as MeRecord["settings"] };
}
