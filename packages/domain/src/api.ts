import { z } from "zod";
import { DISPLAY_NAME_MAX_LENGTH, username } from "./inputs";
import { cardCondition, sealedCondition, gradingCompany, acquisitionKind, itemKind, edition } from "./vocab";
import { cardLanguage } from "./languages";
import { currency } from "./money";
import { catalogFilter } from "./inputs";
import { isoDateTime } from "./answers/common";

// Request and answer shapes of the server families the client and the reference server
// share. Answers are described loosely (passthrough) where the client only reads fields.

export const ERROR_CODES = [
  "validation_failed",
  "rate_limited",
  "not_found",
  "conflict",
  "username_required",
  "user_banned",
  "email_not_verified",
  "age_restricted",
  "location_required",
  "reauth_required",
  "invalid_password",
  "unauthorized",
  "forbidden",
  "payload_too_large",
  "internal",
] as const;

export const errorEnvelope = z.object({
  error: z.object({ code: z.string(), message: z.string(), details: z.unknown().optional() }),
});
export type ErrorEnvelope = z.infer<typeof errorEnvelope>;

export const page = <T extends z.ZodType>(item: T) =>
  z.object({ items: z.array(item), nextCursor: z.string().nullable().optional() });

// ---------------------------------------------------------------------------------------
// Authentication (/v1/auth)

export const AUTH_ERROR_CODES = [
  "INVALID_EMAIL_OR_PASSWORD",
  "USER_ALREADY_EXISTS",
  "USERNAME_IS_ALREADY_TAKEN",
  "INVALID_TOKEN",
  "BANNED_USER",
  "PASSWORD_TOO_SHORT",
  "PASSWORD_TOO_LONG",
  "INVALID_EMAIL",
  "EMAIL_NOT_VERIFIED",
] as const;
export const PASSWORD_MIN = 8;
export const PASSWORD_MAX = 128;
export const password = z.string().min(PASSWORD_MIN).max(PASSWORD_MAX);
export const email = z
  .string()
  .trim()
  .max(254)
  .pipe(z.email())
  .transform((v) => v.toLowerCase());
const callbackURL = z.string().max(2048).optional();

export const signUpBody = z.object({
  name: z.string().trim().min(1).max(DISPLAY_NAME_MAX_LENGTH),
  email,
  password,
  username: z
    .string()
    .transform((v) => v.trim().toLowerCase())
    .pipe(username),
  callbackURL,
});
export const signInBody = z.object({
  email,
  password: z.string().min(1).max(PASSWORD_MAX),
  rememberMe: z.boolean().optional(),
  callbackURL,
});
export const passwordResetRequestBody = z.object({ email, redirectTo: callbackURL });
export const resetPasswordBody = z.object({ token: z.string().min(1).max(200), newPassword: password });
export const sendVerificationBody = z.object({ email: email.optional(), callbackURL });
export const nativeAuthStartQuery = z.object({
  provider: z.string().min(1).max(40),
  challenge: z.string().regex(/^[A-Za-z0-9_-]{43}$/, "base64url SHA-256"),
  edition: edition.default("ph"),
});
export const nativeAuthExchangeBody = z.object({
  code: z.string().min(1).max(200),
  verifier: z.string().min(43).max(128),
});

export const sessionUser = z.object({
  id: z.string(),
  name: z.string(),
  email: z.string(),
  username: z.string().nullable(),
  role: z.string(),
  emailVerified: z.boolean(),
  createdAt: isoDateTime,
});
export type SessionUser = z.infer<typeof sessionUser>;
export const authAnswer = z.object({ token: z.string(), user: sessionUser });
export type AuthAnswer = z.infer<typeof authAnswer>;
export const signInAnswer = authAnswer.extend({ redirect: z.boolean() });
/** The current session, or null when the request carries none. */
export const sessionAnswer = z
  .object({
    session: z.object({ id: z.string(), expiresAt: isoDateTime, createdAt: isoDateTime }),
    user: sessionUser,
  })
  .nullable();
export const statusAnswer = z.object({ status: z.boolean() });
export const nativeAuthAnswer = z.object({ token: z.string() });

// ---------------------------------------------------------------------------------------
// Session record (/v1/me)

export const profileRecord = z.looseObject({
  displayName: z.string(),
  bio: z.string().nullable(),
  dateOfBirth: z.string().nullable(),
  edition,
  language: z.string(),
  currency: z.string(),
  timeZone: z.string(),
  regionCode: z.string().nullable(),
  provinceCode: z.string().nullable(),
  cityCode: z.string().nullable(),
  editionNoticeSeenAt: z.string().nullable(),
  visibility: z.string(),
});
export const settingsRecord = z.looseObject({
  analyticsConsent: z.boolean().nullable(),
  catalogLangs: z.array(cardLanguage),
  defaultCondition: cardCondition,
  defaultLanguage: cardLanguage,
  hidePrices: z.boolean(),
  biometricLock: z.boolean(),
});
export const settingsPatch = z.strictObject({
  analyticsConsent: z.boolean().nullable().optional(),
  catalogLangs: z.array(cardLanguage).min(1).max(10).optional(),
  defaultCondition: cardCondition.optional(),
  defaultLanguage: cardLanguage.optional(),
  hidePrices: z.boolean().optional(),
  biometricLock: z.boolean().optional(),
});
export const meRecord = z.object({
  user: sessionUser,
  profile: profileRecord,
  settings: settingsRecord,
});
export type MeRecord = z.infer<typeof meRecord>;

export const usernameBody = z.object({
  username: z
    .string()
    .transform((v) => v.trim().toLowerCase())
    .pipe(username),
});
export const dateOfBirthBody = z.object({
  dateOfBirth: z.iso.date().refine((d) => {
    const t = Date.parse(d);
    return t < Date.now() && t > Date.parse("1900-01-01");
  }, "invalid_date"),
});
export const editionBody = z.object({ edition });

// ---------------------------------------------------------------------------------------
// Meta record (/v1/meta)

const freshness = z.object({ lastSuccessAt: isoDateTime.nullable(), stale: z.boolean() });
export const EDITION_FEATURES = [
  "board",
  "chat",
  "tracking",
  "phPrices",
  "local",
  "events",
  "phMeta",
  "webTips",
  "wishlistOfferAlerts",
] as const;
export const metaRecord = z.object({
  fallback: z.boolean(),
  socialProviders: z.array(z.enum(["apple", "facebook", "google", "discord"])),
  devLogin: z.boolean(),
  locales: z.array(z.string()),
  catalogLangs: z.array(z.string()),
  freshness: z.object({ catalog: freshness, sealed: freshness, prices: freshness, fx: freshness }),
  fx: z.object({ date: z.string().nullable(), perUsd: z.record(z.string(), z.number()) }),
  currency: z.string(),
  announcement: z.object({ id: z.string(), message: z.string(), level: z.string() }).nullable(),
  edition,
  country: z.string().nullable(),
  editionFeatures: z.record(z.string(), z.boolean()),
  features: z.record(z.string(), z.boolean()),
  appleNative: z.boolean(),
});
export type MetaRecord = z.infer<typeof metaRecord>;

export function editionFeatures(ed: "ph" | "global"): Record<(typeof EDITION_FEATURES)[number], boolean> {
  return Object.fromEntries(EDITION_FEATURES.map((f) => [f, ed === "ph"])) as Record<
    (typeof EDITION_FEATURES)[number],
    boolean
  >;
}

// ---------------------------------------------------------------------------------------
// Catalogue

/** Orders of catalogue lists; "relevance" ranks a name search's best matches first. */
export const CATALOG_SORTS = [
  "relevance",
  "release_desc",
  "release_asc",
  "name",
  "number",
  "price_desc",
  "price_asc",
] as const;
export const browseBody = z.strictObject({
  /** A search as collectors type it: names, numbers ("4/102", "#4"), set names and codes, ids. */
  q: z.string().trim().max(100).optional(),
  filter: catalogFilter.default({}),
  sort: z.enum(CATALOG_SORTS).default("release_desc"),
  lang: z.union([cardLanguage, z.literal("all")]).default("all"),
  cursor: z.string().max(200).optional(),
  limit: z.number().int().min(1).max(100).default(30),
});
export const searchQuery = z.object({
  q: z.string().trim().min(1).max(100),
  kind: itemKind.optional(),
  lang: z.union([cardLanguage, z.literal("all")]).default("all"),
  cursor: z.string().max(200).optional(),
  limit: z.coerce.number().int().min(1).max(100).default(30),
});
export const priceRecord = z.object({
  usd: z.number().nullable(),
  source: z.string(),
  basis: z.string(),
  flags: z.object({ estimatedFromCardmarket: z.boolean(), allLanguages: z.boolean() }),
  cardmarket: z.object({ eur: z.number().nullable(), allLanguages: z.boolean() }).nullable().optional(),
  updatedAt: z.string().optional(),
});
export const PRICE_HISTORY_RANGES = ["30d", "90d", "1y", "all"] as const;
export const priceHistoryQuery = z.object({ range: z.enum(PRICE_HISTORY_RANGES).default("90d") });

// ---------------------------------------------------------------------------------------
// Inventory

/** The most copies one lot holds, and the most one change may add, move or take away. */
export const LOT_QUANTITY_MAX = 1000;
/** The highest purchase or disposal price. */
export const PRICE_MAX = 100_000_000;
const money = z.number().min(0).max(PRICE_MAX);
/** The longest certificate number of a graded copy; graders print 8 to 12 digits, some with letters. */
export const CERT_NUMBER_MAX_LENGTH = 30;
/** The longest note on a copy. */
export const COPY_NOTE_MAX_LENGTH = 500;
/**
 * A date the copy was acquired: not after today. A day of grace covers a user whose calendar
 * is already on tomorrow while the server's is not.
 */
export const acquiredDate = z.iso.date().refine((date) => {
  const tomorrow = new Date(Date.now() + 86_400_000).toISOString().slice(0, 10);
  return date <= tomorrow;
}, "must not be in the future");
export const copyFields = {
  language: cardLanguage.optional(),
  condition: cardCondition.optional(),
  sealedCondition: sealedCondition.nullable().optional(),
  grader: gradingCompany.nullable().optional(),
  grade: z.number().min(1).max(10).multipleOf(0.5).nullable().optional(),
  certNumber: z
    .string()
    .trim()
    .min(1)
    .max(CERT_NUMBER_MAX_LENGTH)
    .regex(/^[A-Za-z0-9-]+$/, "letters, digits and dashes only")
    .nullable()
    .optional(),
  acquiredHow: acquisitionKind.optional(),
  acquiredAt: acquiredDate.nullable().optional(),
  purchasePrice: money.nullable().optional(),
  purchaseCurrency: currency.nullable().optional(),
  binderId: z.string().max(64).nullable().optional(),
  note: z.string().trim().max(COPY_NOTE_MAX_LENGTH).nullable().optional(),
};
export const addCopyBody = z.strictObject({
  itemId: z.string().min(1).max(80),
  variant: z.string().min(1).max(40).default("normal"),
  quantity: z.number().int().min(1).max(LOT_QUANTITY_MAX).default(1),
  ...copyFields,
});
export type AddCopyBody = z.infer<typeof addCopyBody>;
export const editCopyBody = z.strictObject({ variant: z.string().min(1).max(40).optional(), ...copyFields });
export const adjustCopyBody = z.strictObject({
  delta: z
    .number()
    .int()
    .min(-LOT_QUANTITY_MAX)
    .max(LOT_QUANTITY_MAX)
    .refine((d) => d !== 0, "delta must not be 0"),
});
export const moveCopyBody = z.strictObject({
  binderId: z.string().max(64).nullable(),
  quantity: z.number().int().min(1).max(LOT_QUANTITY_MAX).optional(),
});
export const DISPOSAL_KINDS = ["sold", "traded", "gifted", "lost", "other"] as const;
export const disposeCopyBody = z.strictObject({
  kind: z.enum(DISPOSAL_KINDS),
  quantity: z.number().int().min(1).max(LOT_QUANTITY_MAX).default(1),
  price: money.nullable().optional(),
  currency: currency.nullable().optional(),
  at: z.iso.date().optional(),
  note: z.string().trim().max(500).nullable().optional(),
  pending: z.boolean().default(false),
});
export const tradeFlagBody = z.strictObject({
  forTrade: z.boolean(),
  quantity: z.number().int().min(0).max(LOT_QUANTITY_MAX).optional(),
});
export const bulkIds = z.array(z.string().min(1).max(64)).min(1).max(500);
export const bulkBody = z.strictObject({ ids: bulkIds });
export const bulkEditBody = z.strictObject({ ids: bulkIds, patch: editCopyBody });
export const bulkMoveBody = z.strictObject({ ids: bulkIds, binderId: z.string().max(64).nullable() });
export const bulkTradeBody = z.strictObject({ ids: bulkIds, forTrade: z.boolean() });
export const bulkUndoBody = z.strictObject({ batchId: z.string().min(1).max(64) });

// ---------------------------------------------------------------------------------------
// Realtime

export const REALTIME_PATH = "/v1/realtime";
export const PING_INTERVAL_MS = 25_000;
export const ticketAnswer = z.object({ ticket: z.string(), path: z.string().optional() });
export const clientFrame = z.discriminatedUnion("type", [
  z.object({ type: z.literal("pong") }),
  z.object({ type: z.literal("focus"), conversationId: z.string().nullable(), visible: z.boolean() }),
  z.object({ type: z.literal("watch"), offerIds: z.array(z.string()).max(200) }),
  z.object({ type: z.literal("typing"), conversationId: z.string() }),
  z.object({ type: z.literal("delivered"), conversationId: z.string(), messageId: z.string() }),
]);
export type ClientFrame = z.infer<typeof clientFrame>;

// ---------------------------------------------------------------------------------------
// Personal settings records (/v1/me/...-settings). Each GET answers the full record with
// defaults filled in; each PATCH or PUT takes a partial record.

export const NOTIFICATION_CATEGORIES = [
  "messages",
  "deals",
  "offers",
  "matches",
  "wishlist",
  "alerts",
  "friends",
  "events",
  "releases",
  "milestones",
  "account",
] as const;
export type NotificationCategory = (typeof NOTIFICATION_CATEGORIES)[number];
const channels = z.object({ inApp: z.boolean(), push: z.boolean(), email: z.boolean() });
export const notificationSettings = z.object({
  categories: z.partialRecord(z.enum(NOTIFICATION_CATEGORIES), channels.partial()),
  quietHours: z
    .object({ from: z.string().regex(/^\d{2}:\d{2}$/), to: z.string().regex(/^\d{2}:\d{2}$/) })
    .nullable()
    .optional(),
  weeklySummary: z.boolean().optional(),
});
export const tradeSettings = z.strictObject({
  openToTrades: z.boolean().optional(),
  showTradeBinder: z.boolean().optional(),
  autoListExtras: z.boolean().optional(),
  meetupOnly: z.boolean().optional(),
  note: z.string().trim().max(300).nullable().optional(),
});
export const CHAT_AUDIENCES = ["everyone", "traders", "friends"] as const;
export const chatSettings = z.strictObject({
  readReceipts: z.boolean().optional(),
  showPresence: z.boolean().optional(),
  allowMessagesFrom: z.enum(CHAT_AUDIENCES).optional(),
  sendOnEnter: z.boolean().optional(),
});
export const alertSettingsPatch = z.strictObject({
  frequency: z.enum(["immediate", "daily"]).optional(),
  distance: z.string().optional(),
  maxPrice: z.unknown().optional(),
  minStars: z.number().int().min(1).max(5).nullable().optional(),
  minCondition: cardCondition.nullable().optional(),
});
export const alertBody = z.strictObject({
  itemId: z.string().min(1).max(80),
  variant: z.string().min(1).max(40).nullable().optional(),
  kinds: z
    .array(z.enum(["wts", "wtb", "wtt"]))
    .min(1)
    .max(3)
    .default(["wts"]),
  active: z.boolean().default(true),
});
export const referralBody = z.strictObject({
  tag: z.string().regex(/^[a-z2-9]{8}$/, "eight characters of a-z and 2-9"),
});
export const deleteAccountBody = z.strictObject({ password: z.string().max(PASSWORD_MAX).optional() });
