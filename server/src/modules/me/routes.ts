import fs from "node:fs";
import path from "node:path";
import { z } from "zod";
import type { AppContext } from "../../context";
import type { ProfileTable } from "../../db/schema";
import { ApiError, conflict, notFound, unauthorized } from "../../http/errors";
import { isRecord, json, newId, nowIso, parse } from "../../http/util";
import type { App } from "../../http/schema";
import { activeRestriction, bannedError, requireUser, requireUsername } from "../../auth/session";
import { confirmPassword } from "../../auth/accounts";
import { loadProfile, meRecord, readSetting, readSettings, writeSetting, type SettingKind } from "./service";
import {
  block,
  blockList,
  cancelDeletion,
  exportData,
  exportsOf,
  findExport,
  findOwned,
  hasReferral,
  markNotificationsRead,
  notificationPage,
  placeExists,
  recordExport,
  recordReferral,
  referralsOf,
  referrerByTag,
  scheduleDeletion,
  setUsername,
  unblock,
  unreadNotificationCount,
  updateAlertData,
  updateProfile,
  usernameOwner,
} from "./repository";
import { ownedRoutes } from "./owned-routes";
import {
  address,
  alertBody,
  alertSettings,
  blockAnswer,
  blockList as blockListAnswer,
  chatSettings,
  countAnswer,
  courierList,
  dateOfBirthBody,
  deleteAccountBody,
  deletionAnswer,
  editionBody,
  exportList,
  exportRecord,
  meRecord as meAnswer,
  notificationPage as notificationPageAnswer,
  notificationSettings,
  ownedRecord,
  ownMeetupSpot,
  paging,
  paymentMethod,
  profilePatch,
  type ProfilePatch,
  referralBody,
  referralList,
  referralRecorded,
  settingsPatch,
  settingsRecord,
  settingsValues,
  sortCardLanguages,
  tradeSettings,
  updatedAnswer,
  username as usernameRule,
  usernameAvailability,
  usernameBody,
} from "@quorvel/domain";

const DELETION_GRACE_DAYS = 30;
const MINIMUM_AGE_YEARS = 13;

const idParams = z.object({ id: z.string() });
const usernameParams = z.object({ username: z.string() });
// Availability answers every candidate, valid or not, so a body it cannot read checks "".
const availabilityBody = z.object({ username: z.string().max(100) }).catch({ username: "" });
// The courier list arrives bare or as `{items}`.
const courierBody = z.preprocess(
  (raw) => (Array.isArray(raw) ? raw : isRecord(raw) ? (raw.items ?? {}) : {}),
  courierList,
);
const notificationsReadBody = z.object({ ids: z.array(z.string().max(64)).max(500).optional() });
const courierAnswer = z.object({ items: z.array(z.unknown()) });

function ageOn(dateOfBirth: string, now: Date): number {
  const [y, m, d] = dateOfBirth.split("-").map(Number);
  let age = now.getUTCFullYear() - y;
  if (now.getUTCMonth() + 1 < m || (now.getUTCMonth() + 1 === m && now.getUTCDate() < d)) age--;
  return age;
}

/** The profile columns a patch changes; a field sent as null clears its column. */
function profileChanges(patch: ProfilePatch): Partial<ProfileTable> {
  const changes: Partial<ProfileTable> = {};
  if (patch.displayName !== undefined) changes.display_name = patch.displayName;
  if ("bio" in patch) changes.bio = patch.bio ?? null;
  if (patch.language !== undefined) changes.language = patch.language;
  if (patch.currency !== undefined) changes.currency = patch.currency;
  if (patch.timeZone !== undefined) changes.time_zone = patch.timeZone;
  if ("regionCode" in patch) changes.region_code = patch.regionCode ?? null;
  if ("provinceCode" in patch) changes.province_code = patch.provinceCode ?? null;
  if ("cityCode" in patch) changes.city_code = patch.cityCode ?? null;
  if (patch.visibility !== undefined) changes.visibility = patch.visibility;
  if (patch.contactMethods) changes.contact_methods = JSON.stringify(patch.contactMethods);
  return changes;
}

export function meRoutes(app: App, ctx: AppContext): void {
  const { db, bus } = ctx;
  const signedIn = { access: requireUser };

  ctx.bus.registerCounter("notifications", (userId) => unreadNotificationCount(db, userId));

  app.get("/v1/me", { schema: { response: { 200: meAnswer } } }, async (request) => {
    if (!request.auth) throw unauthorized();
    const restriction = activeRestriction(request.auth.user);
    if (restriction) throw bannedError(restriction);
    return meRecord(db, request.auth.user);
  });

  app.patch(
    "/v1/me/profile",
    { config: signedIn, schema: { body: profilePatch, response: { 200: meAnswer } } },
    async (request) => {
      const user = requireUser(request);
      const patch = request.body;
      for (const [field, table] of [
        ["regionCode", "regions"],
        ["provinceCode", "provinces"],
        ["cityCode", "cities"],
      ] as const) {
        const code = patch[field];
        if (code && !(await placeExists(db, table, code)))
          throw new ApiError(400, "validation_failed", "unknown location", {
            issues: [{ path: field, message: "unknown location" }],
          });
      }
      const changes = profileChanges(patch);
      if (patch.links) {
        const current = json<Record<string, string | null>>((await loadProfile(db, user.id)).links, {});
        changes.links = JSON.stringify(
          Object.fromEntries(Object.entries({ ...current, ...patch.links }).filter(([, v]) => v)),
        );
      }
      await updateProfile(db, user.id, changes);
      return meRecord(db, user);
    },
  );

  app.patch(
    "/v1/me/settings",
    { config: signedIn, schema: { body: settingsPatch, response: { 200: settingsRecord } } },
    async (request) => {
      const user = requireUser(request);
      const patch = request.body;
      if (patch.catalogLangs) patch.catalogLangs = sortCardLanguages(patch.catalogLangs);
      // The desktop has no biometrics, so the lock cannot be switched on from it.
      if (patch.biometricLock)
        throw new ApiError(400, "validation_failed", "biometric lock is not available", {
          issues: [{ path: "biometricLock", message: "not available" }],
        });
      const current = await readSettings(db, user.id, "settings");
      await writeSetting(db, user.id, "settings", { ...current, ...patch });
      return (await meRecord(db, user)).settings;
    },
  );

  app.post(
    "/v1/me/username/availability",
    { config: signedIn, schema: { body: availabilityBody, response: { 200: usernameAvailability } } },
    async (request) => {
      const user = requireUser(request);
      const candidate = request.body.username.trim().toLowerCase();
      const valid = usernameRule.safeParse(candidate);
      if (!valid.success)
        return { username: candidate, available: false, valid: false, reason: valid.error.issues[0].message };
      const owner = await usernameOwner(db, candidate);
      return { username: candidate, available: !owner || owner === user.id, valid: true };
    },
  );

  app.post(
    "/v1/me/username",
    { config: signedIn, schema: { body: usernameBody, response: { 200: meAnswer } } },
    async (request) => {
      const user = requireUser(request);
      const { username } = request.body;
      const owner = await usernameOwner(db, username);
      if (owner && owner !== user.id) throw new ApiError(409, "username_taken", "This username is taken.");
      await setUsername(db, user.id, username);
      return meRecord(db, { ...user, username });
    },
  );

  app.put(
    "/v1/me/date-of-birth",
    { config: signedIn, schema: { body: dateOfBirthBody, response: { 200: meAnswer } } },
    async (request) => {
      const user = requireUser(request);
      const { dateOfBirth } = request.body;
      const profile = await loadProfile(db, user.id);
      // A date of birth is given once; correcting it is a staff action.
      if (profile.date_of_birth && profile.date_of_birth !== dateOfBirth)
        throw conflict("the date of birth is already set");
      if (ageOn(dateOfBirth, new Date()) < MINIMUM_AGE_YEARS) {
        throw new ApiError(403, "age_restricted", `Quorvel is for people aged ${MINIMUM_AGE_YEARS} and over`, {
          minimumAge: MINIMUM_AGE_YEARS,
        });
      }
      await updateProfile(db, user.id, { date_of_birth: dateOfBirth });
      return meRecord(db, user);
    },
  );

  app.put(
    "/v1/me/edition",
    { config: signedIn, schema: { body: editionBody, response: { 200: meAnswer } } },
    async (request) => {
      const user = requireUser(request);
      await updateProfile(db, user.id, { edition: request.body.edition });
      return meRecord(db, user);
    },
  );

  app.post("/v1/me/edition-notice-seen", { schema: { response: { 200: meAnswer } } }, async (request) => {
    const user = requireUser(request);
    await updateProfile(db, user.id, { edition_notice_seen_at: nowIso() });
    return meRecord(db, user);
  });

  ownedRoutes(app, ctx, {
    path: "addresses",
    table: "addresses",
    schema: address,
    max: 20,
    hasDefault: true,
    needsUsername: true,
  });
  ownedRoutes(app, ctx, {
    path: "payment-methods",
    table: "payment_methods",
    schema: paymentMethod,
    max: 20,
    hasDefault: true,
    needsUsername: true,
  });
  ownedRoutes(app, ctx, {
    path: "meetup-spots",
    table: "meetup_spots",
    schema: ownMeetupSpot,
    max: 20,
    hasDefault: false,
    needsUsername: true,
  });
  ownedRoutes(app, ctx, {
    path: "alerts",
    table: "alerts",
    schema: alertBody,
    max: 200,
    hasDefault: false,
    needsUsername: false,
  });
  app.patch(
    "/v1/me/alerts/:id",
    {
      config: signedIn,
      schema: { params: idParams, body: z.record(z.string(), z.unknown()), response: { 200: ownedRecord } },
    },
    async (request) => {
      const user = requireUser(request);
      const { id } = request.params;
      const row = await findOwned(db, "alerts", user.id, id);
      if (!row) throw notFound();
      const next = parse(alertBody, { ...json<Record<string, unknown>>(row.data, {}), ...request.body });
      const updatedAt = await updateAlertData(db, user.id, id, next);
      return { ...next, id, createdAt: row.created_at, updatedAt };
    },
  );

  app.get("/v1/me/couriers", { schema: { response: { 200: courierAnswer } } }, async (request) => {
    const user = requireUser(request);
    const items = await readSetting(db, user.id, "couriers", []);
    return { items: Array.isArray(items) ? items : [] };
  });
  app.put(
    "/v1/me/couriers",
    { config: { access: requireUsername }, schema: { body: courierBody, response: { 200: courierAnswer } } },
    async (request) => {
      const user = requireUsername(request);
      await writeSetting(db, user.id, "couriers", request.body);
      return { items: request.body };
    },
  );

  // Settings records: GET answers the whole record, PATCH/PUT merges a partial one.
  const settingRoutes: Array<[string, SettingKind, "patch" | "put", z.ZodType<Record<string, unknown>>]> = [
    ["notification-settings", "notification", "put", notificationSettings.partial()],
    ["alert-settings", "alert", "patch", alertSettings.partial()],
    ["trade-settings", "trade", "patch", tradeSettings],
    ["chat-settings", "chat", "patch", chatSettings],
  ];
  for (const [route, kind, method, schema] of settingRoutes) {
    app.get(`/v1/me/${route}`, { schema: { response: { 200: settingsValues } } }, async (request) =>
      readSettings(db, requireUser(request).id, kind),
    );
    app[method](
      `/v1/me/${route}`,
      { config: signedIn, schema: { body: schema, response: { 200: settingsValues } } },
      async (request) => {
        const user = requireUser(request);
        const patch = request.body;
        const current = await readSettings(db, user.id, kind);
        const next = { ...current, ...Object.fromEntries(Object.entries(patch).filter(([, v]) => v !== undefined)) };
        if (kind === "notification" && isRecord(patch.categories)) {
          // A change of one switch keeps the other switches of its category.
          const categories: Record<string, unknown> = isRecord(current.categories) ? { ...current.categories } : {};
          for (const [name, channels] of Object.entries(patch.categories)) {
            const before = categories[name];
            categories[name] = { ...(isRecord(before) ? before : {}), ...(isRecord(channels) ? channels : {}) };
          }
          next.categories = categories;
        }
        await writeSetting(db, user.id, kind, next);
        return next;
      },
    );
  }

  app.get(
    "/v1/me/notifications",
    { config: signedIn, schema: { querystring: paging, response: { 200: notificationPageAnswer } } },
    (request) => notificationPage(db, requireUser(request).id, request.query),
  );
  app.get("/v1/me/notifications/unread-count", { schema: { response: { 200: countAnswer } } }, async (request) => {
    const user = requireUser(request);
    return { count: (await bus.unreadCounts(user.id)).notifications };
  });
  app.post(
    "/v1/me/notifications/read",
    { config: signedIn, schema: { body: notificationsReadBody, response: { 200: updatedAnswer } } },
    async (request) => {
      const user = requireUser(request);
      const updated = await markNotificationsRead(db, user.id, request.body.ids);
      await bus.pushUnreadCounts(user.id);
      return { updated };
    },
  );

  app.get("/v1/me/blocks", { schema: { response: { 200: blockListAnswer } } }, async (request) => ({
    items: await blockList(db, requireUser(request).id),
  }));
  const blockTarget = async (username: string, selfId: string) => {
    const targetId = await usernameOwner(db, username.toLowerCase());
    if (!targetId || targetId === selfId) throw notFound();
    return targetId;
  };
  app.post(
    "/v1/users/:username/block",
    { schema: { params: usernameParams, response: { 200: blockAnswer } } },
    async (request) => {
      const user = requireUser(request);
      await block(db, user.id, await blockTarget(request.params.username, user.id));
      return { blocked: true };
    },
  );
  app.delete(
    "/v1/users/:username/block",
    { schema: { params: usernameParams, response: { 200: blockAnswer } } },
    async (request) => {
      const user = requireUser(request);
      await unblock(db, user.id, await blockTarget(request.params.username, user.id));
      return { blocked: false };
    },
  );

  app.post(
    "/v1/me/referral",
    { config: signedIn, schema: { body: referralBody, response: { 200: referralRecorded } } },
    async (request) => {
      const user = requireUser(request);
      const { tag } = request.body;
      const referrerId = await referrerByTag(db, tag);
      if (!referrerId) throw notFound("unknown referral tag");
      if (referrerId === user.id) throw conflict("you cannot refer yourself");
      if (await hasReferral(db, user.id)) throw conflict("a referral is already recorded");
      await recordReferral(db, user.id, referrerId, tag);
      return { recorded: true as const };
    },
  );
  app.get("/v1/me/referrals", { schema: { response: { 200: referralList } } }, async (request) => {
    const user = requireUser(request);
    const items = await referralsOf(db, user.id);
    return { tag: user.referral_tag, count: items.length, items };
  });

  const exportDir = path.join(ctx.config.dataDir, "exports");
  app.post("/v1/me/export", { schema: { response: { 201: exportRecord } } }, async (request, reply) => {
    const user = requireUser(request);
    const id = newId();
    const createdAt = nowIso();
    const text = JSON.stringify(await exportData(db, user.id), null, 2);
    fs.mkdirSync(exportDir, { recursive: true });
    const file = path.join(exportDir, `${id}.json`);
    fs.writeFileSync(`${file}.tmp`, text);
    fs.renameSync(`${file}.tmp`, file);
    const record = await recordExport(db, {
      id,
      user_id: user.id,
      file_name: `${id}.json`,
      size: Buffer.byteLength(text),
      created_at: createdAt,
      ready_at: nowIso(),
    });
    await ctx.mailer
      .send({
        to: user.email,
        subject: "Your Quorvel data export is ready",
        text: "Your data export is ready. Download it from Settings > Your data in the app.\n",
      })
      .catch((err) => request.log.error({ err }, "export mail failed"));
    reply.status(201);
    return record;
  });
  app.get("/v1/me/exports", { schema: { response: { 200: exportList } } }, async (request) => ({
    items: await exportsOf(db, requireUser(request).id),
  }));
  app.get("/v1/me/exports/:id/download", { schema: { params: idParams } }, async (request, reply) => {
    const user = requireUser(request);
    const row = await findExport(db, user.id, request.params.id);
    if (!row?.file_name) throw notFound();
    const file = path.join(exportDir, row.file_name);
    if (!fs.existsSync(file)) throw notFound();
    return reply
      .type("application/json")
      .header("content-disposition", `attachment; filename="quorvel-export-${row.created_at.slice(0, 10)}.json"`)
      .send(fs.createReadStream(file));
  });

  app.post(
    "/v1/me/delete",
    { config: signedIn, schema: { body: deleteAccountBody, response: { 200: deletionAnswer } } },
    async (request) => {
      const user = requireUser(request);
      const { password } = request.body;
      if (user.password_hash) {
        if (!password) throw new ApiError(403, "reauth_required", "confirm with your password");
        if (!(await confirmPassword(ctx, user, password)))
          throw new ApiError(403, "invalid_password", "the password is wrong");
      }
      const at = new Date(Date.now() + DELETION_GRACE_DAYS * 86_400_000).toISOString();
      // Other devices are signed out; this one stays so the user can still cancel.
      await scheduleDeletion(db, user, at, request.auth?.session.id ?? "");
      return { deletionScheduledAt: at };
    },
  );
  app.post("/v1/me/delete/cancel", { schema: { response: { 200: deletionAnswer } } }, async (request) => {
    const user = requireUser(request);
    await cancelDeletion(db, user.id);
    return { deletionScheduledAt: null };
  });
}
