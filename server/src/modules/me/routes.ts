import fs from "node:fs";
import path from "node:path";
import type { FastifyInstance } from "fastify";
import { z } from "zod";
import type { AppContext } from "../../context";
import { ApiError, conflict, notFound, unauthorized } from "../../http/errors";
import { decodeCursor, encodeCursor, json, newId, nowIso, parse } from "../../http/util";
import { activeRestriction, bannedError, requireUser, requireUsername } from "../../auth/session";
import { verifyPassword } from "../../auth/passwords";
import { loadProfile, meRecord, readSettings, writeSetting, type SettingKind } from "./service";
import { ownedRoutes } from "./owned";
import {
  address,
  alertBody,
  alertSettings,
  chatSettings,
  courierList,
  dateOfBirthBody,
  deleteAccountBody,
  editionBody,
  notificationSettings,
  ownMeetupSpot,
  paging,
  paymentMethod,
  profilePatch,
  referralBody,
  settingsPatch,
  sortCardLanguages,
  tradeSettings,
  username as usernameRule,
  usernameBody,
} from "@quorvel/domain";

const DELETION_GRACE_DAYS = 30;
const MINIMUM_AGE_YEARS = 13;

const isNotificationCursor = (v: unknown): v is { t: string; id: string } =>
  typeof v === "object" &&
  v !== null &&
  typeof (v as { t: unknown }).t === "string" &&
  typeof (v as { id: unknown }).id === "string";

function ageOn(dateOfBirth: string, now: Date): number {
  const [y, m, d] = dateOfBirth.split("-").map(Number);
  let age = now.getUTCFullYear() - y;
  if (now.getUTCMonth() + 1 < m || (now.getUTCMonth() + 1 === m && now.getUTCDate() < d)) age--;
  return age;
}

export function meRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db, bus } = ctx;

  ctx.bus.registerCounter("notifications", async (userId) => {
    const r = await db
      .selectFrom("notifications")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("user_id", "=", userId)
      .where("read_at", "is", null)
      .executeTakeFirstOrThrow();
    return Number(r.n);
  });

  app.get("/v1/me", async (request) => {
    if (!request.auth) throw unauthorized();
    const restriction = activeRestriction(request.auth.user);
    if (restriction) throw bannedError(restriction);
    return meRecord(db, request.auth.user);
  });

  app.patch("/v1/me/profile", async (request) => {
    const user = requireUser(request);
    const patch = parse(profilePatch, request.body);
    for (const [field, table] of [
      ["regionCode", "regions"],
      ["provinceCode", "provinces"],
      ["cityCode", "cities"],
    ] as const) {
      const code = patch[field];
      if (!code) continue;
      const found = await db.selectFrom(table).select("code").where("code", "=", code).executeTakeFirst();
      if (!found)
        throw new ApiError(400, "validation_failed", "unknown location", {
          issues: [{ path: field, message: "unknown location" }],
        });
    }
    const set: Record<string, unknown> = { updated_at: nowIso() };
    const columns: Record<string, string> = {
      displayName: "display_name",
      bio: "bio",
      language: "language",
      currency: "currency",
      timeZone: "time_zone",
      regionCode: "region_code",
      provinceCode: "province_code",
      cityCode: "city_code",
      visibility: "visibility",
    };
    for (const [key, column] of Object.entries(columns))
      if (key in patch) set[column] = patch[key as keyof typeof patch] ?? null;
    if (patch.links) {
      const current = json<Record<string, string | null>>((await loadProfile(db, user.id)).links, {});
      const merged = Object.fromEntries(Object.entries({ ...current, ...patch.links }).filter(([, v]) => v));
      set.links = JSON.stringify(merged);
    }
    if (patch.contactMethods) set.contact_methods = JSON.stringify(patch.contactMethods);
    await db.updateTable("profiles").set(set).where("user_id", "=", user.id).execute();
    return meRecord(db, user);
  });

  app.patch("/v1/me/settings", async (request) => {
    const user = requireUser(request);
    const patch = parse(settingsPatch, request.body);
    if (patch.catalogLangs) patch.catalogLangs = sortCardLanguages(patch.catalogLangs);
    // The desktop has no biometrics, so the lock cannot be switched on from it.
    if (patch.biometricLock)
      throw new ApiError(400, "validation_failed", "biometric lock is not available", {
        issues: [{ path: "biometricLock", message: "not available" }],
      });
    const current = await readSettings(db, user.id, "settings");
    await writeSetting(db, user.id, "settings", { ...current, ...patch });
    return (await meRecord(db, user)).settings;
  });

  app.post("/v1/me/username/availability", async (request) => {
    requireUser(request);
    const raw = z.object({ username: z.string().max(100) }).safeParse(request.body);
    const candidate = raw.success ? raw.data.username.trim().toLowerCase() : "";
    const valid = usernameRule.safeParse(candidate);
    if (!valid.success)
      return { username: candidate, available: false, valid: false, reason: valid.error.issues[0].message };
    const taken = await db.selectFrom("users").select("id").where("username", "=", candidate).executeTakeFirst();
    return { username: candidate, available: !taken || taken.id === request.auth!.user.id, valid: true };
  });

  app.post("/v1/me/username", async (request) => {
    const user = requireUser(request);
    const body = parse(usernameBody, request.body);
    const taken = await db.selectFrom("users").select("id").where("username", "=", body.username).executeTakeFirst();
    if (taken && taken.id !== user.id) throw new ApiError(409, "username_taken", "This username is taken.");
    await db
      .updateTable("users")
      .set({ username: body.username, updated_at: nowIso() })
      .where("id", "=", user.id)
      .execute();
    return meRecord(db, { ...user, username: body.username });
  });

  app.put("/v1/me/date-of-birth", async (request) => {
    const user = requireUser(request);
    const body = parse(dateOfBirthBody, request.body);
    const profile = await loadProfile(db, user.id);
    // A date of birth is given once; correcting it is a staff action.
    if (profile.date_of_birth && profile.date_of_birth !== body.dateOfBirth)
      throw conflict("the date of birth is already set");
    if (ageOn(body.dateOfBirth, new Date()) < MINIMUM_AGE_YEARS) {
      throw new ApiError(403, "age_restricted", `Quorvel is for people aged ${MINIMUM_AGE_YEARS} and over`, {
        minimumAge: MINIMUM_AGE_YEARS,
      });
    }
    await db
      .updateTable("profiles")
      .set({ date_of_birth: body.dateOfBirth, updated_at: nowIso() })
      .where("user_id", "=", user.id)
      .execute();
    return meRecord(db, user);
  });

  app.put("/v1/me/edition", async (request) => {
    const user = requireUser(request);
    const body = parse(editionBody, request.body);
    await db
      .updateTable("profiles")
      .set({ edition: body.edition, updated_at: nowIso() })
      .where("user_id", "=", user.id)
      .execute();
    return meRecord(db, user);
  });

  app.post("/v1/me/edition-notice-seen", async (request) => {
    const user = requireUser(request);
    await db.updateTable("profiles").set({ edition_notice_seen_at: nowIso() }).where("user_id", "=", user.id).execute();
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
    schema: paymentMethod as never,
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
  app.patch("/v1/me/alerts/:id", async (request) => {
    const user = requireUser(request);
    const { id } = request.params as { id: string };
    const row = await db
      .selectFrom("alerts")
      .selectAll()
      .where("id", "=", id)
      .where("user_id", "=", user.id)
      .executeTakeFirst();
    if (!row) throw notFound();
    const next = parse(alertBody, { ...json<Record<string, unknown>>(row.data, {}), ...(request.body as object) });
    const now = nowIso();
    await db
      .updateTable("alerts")
      .set({ data: JSON.stringify(next), updated_at: now })
      .where("id", "=", id)
      .execute();
    return { ...next, id, createdAt: row.created_at, updatedAt: now };
  });

  app.get("/v1/me/couriers", async (request) => {
    const user = requireUser(request);
    const items = (await readSettingValue(user.id, "couriers", [])) as unknown[];
    return { items };
  });
  app.put("/v1/me/couriers", async (request) => {
    const user = requireUsername(request);
    const body = request.body as { items?: unknown } | unknown[];
    const items = parse(courierList, Array.isArray(body) ? body : (body as { items?: unknown })?.items);
    await writeSetting(db, user.id, "couriers", items);
    return { items };
  });

  async function readSettingValue(userId: string, kind: string, fallback: unknown): Promise<unknown> {
    const row = await db
      .selectFrom("user_settings")
      .select("value")
      .where("user_id", "=", userId)
      .where("kind", "=", kind)
      .executeTakeFirst();
    return row ? json(row.value, fallback) : fallback;
  }

  // Settings records: GET answers the whole record, PATCH/PUT merges a partial one.
  const settingRoutes: Array<[string, SettingKind, "patch" | "put", z.ZodType]> = [
    ["notification-settings", "notification", "put", notificationSettings.partial()],
    ["alert-settings", "alert", "patch", alertSettings.partial()],
    ["trade-settings", "trade", "patch", tradeSettings],
    ["chat-settings", "chat", "patch", chatSettings],
  ];
  for (const [route, kind, method, schema] of settingRoutes) {
    app.get(`/v1/me/${route}`, async (request) => readSettings(db, requireUser(request).id, kind));
    app[method](`/v1/me/${route}`, async (request) => {
      const user = requireUser(request);
      const patch = parse(schema, request.body) as Record<string, unknown>;
      const current = await readSettings(db, user.id, kind);
      const next = { ...current, ...Object.fromEntries(Object.entries(patch).filter(([, v]) => v !== undefined)) };
      if (kind === "notification" && patch.categories) {
        next.categories = { ...(current.categories as object), ...(patch.categories as object) };
      }
      await writeSetting(db, user.id, kind, next);
      return next;
    });
  }

  app.get("/v1/me/notifications", async (request) => {
    const user = requireUser(request);
    const q = parse(paging, request.query);
    const after = decodeCursor(q.cursor, isNotificationCursor);
    let query = db.selectFrom("notifications").selectAll().where("user_id", "=", user.id);
    if (after) {
      query = query.where((eb) =>
        eb.or([eb("created_at", "<", after.t), eb.and([eb("created_at", "=", after.t), eb("id", "<", after.id)])]),
      );
    }
    const rows = await query
      .orderBy("created_at", "desc")
      .orderBy("id", "desc")
      .limit(q.limit + 1)
      .execute();
    const items = rows
      .slice(0, q.limit)
      .map((n) => ({ id: n.id, type: n.type, data: json(n.data, {}), readAt: n.read_at, createdAt: n.created_at }));
    const last = rows.length > q.limit ? rows[q.limit - 1] : null;
    return { items, nextCursor: last ? encodeCursor({ t: last.created_at, id: last.id }) : null };
  });
  app.get("/v1/me/notifications/unread-count", async (request) => {
    const user = requireUser(request);
    return { count: (await bus.unreadCounts(user.id)).notifications };
  });
  app.post("/v1/me/notifications/read", async (request) => {
    const user = requireUser(request);
    const body = parse(z.object({ ids: z.array(z.string().max(64)).max(500).optional() }), request.body);
    let update = db
      .updateTable("notifications")
      .set({ read_at: nowIso() })
      .where("user_id", "=", user.id)
      .where("read_at", "is", null);
    if (body.ids) update = update.where("id", "in", body.ids.length ? body.ids : [""]);
    const result = await update.executeTakeFirst();
    await bus.pushUnreadCounts(user.id);
    return { updated: Number(result.numUpdatedRows) };
  });

  app.get("/v1/me/blocks", async (request) => {
    const user = requireUser(request);
    const rows = await db
      .selectFrom("blocks")
      .innerJoin("users", "users.id", "blocks.blocked_user_id")
      .select(["users.id", "users.username", "users.name", "blocks.created_at"])
      .where("blocks.user_id", "=", user.id)
      .orderBy("blocks.created_at", "desc")
      .execute();
    return { items: rows.map((r) => ({ userId: r.id, username: r.username, name: r.name, blockedAt: r.created_at })) };
  });
  const blockTarget = async (username: string, selfId: string) => {
    const target = await db
      .selectFrom("users")
      .select("id")
      .where("username", "=", username.toLowerCase())
      .executeTakeFirst();
    if (!target || target.id === selfId) throw notFound();
    return target.id;
  };
  app.post("/v1/users/:username/block", async (request) => {
    const user = requireUser(request);
    const targetId = await blockTarget((request.params as { username: string }).username, user.id);
    await db
      .insertInto("blocks")
      .values({ user_id: user.id, blocked_user_id: targetId, created_at: nowIso() })
      .onConflict((oc) => oc.doNothing())
      .execute();
    return { blocked: true };
  });
  app.delete("/v1/users/:username/block", async (request) => {
    const user = requireUser(request);
    const targetId = await blockTarget((request.params as { username: string }).username, user.id);
    await db.deleteFrom("blocks").where("user_id", "=", user.id).where("blocked_user_id", "=", targetId).execute();
    return { blocked: false };
  });

  app.post("/v1/me/referral", async (request) => {
    const user = requireUser(request);
    const { tag } = parse(referralBody, request.body);
    const referrer = await db.selectFrom("users").select(["id"]).where("referral_tag", "=", tag).executeTakeFirst();
    if (!referrer) throw notFound("unknown referral tag");
    if (referrer.id === user.id) throw conflict("you cannot refer yourself");
    const existing = await db
      .selectFrom("referrals")
      .select("id")
      .where("referred_user_id", "=", user.id)
      .executeTakeFirst();
    if (existing) throw conflict("a referral is already recorded");
    await db.transaction().execute(async (trx) => {
      await trx
        .insertInto("referrals")
        .values({ id: newId(), referrer_id: referrer.id, referred_user_id: user.id, tag, created_at: nowIso() })
        .execute();
      await trx.updateTable("users").set({ referred_by: referrer.id }).where("id", "=", user.id).execute();
    });
    return { recorded: true };
  });
  app.get("/v1/me/referrals", async (request) => {
    const user = requireUser(request);
    const rows = await db
      .selectFrom("referrals")
      .innerJoin("users", "users.id", "referrals.referred_user_id")
      .select(["users.username", "referrals.created_at"])
      .where("referrals.referrer_id", "=", user.id)
      .orderBy("referrals.created_at", "desc")
      .execute();
    return {
      tag: user.referral_tag,
      count: rows.length,
      items: rows.map((r) => ({ username: r.username, createdAt: r.created_at })),
    };
  });

  const exportDir = path.join(ctx.config.dataDir, "exports");
  app.post("/v1/me/export", async (request, reply) => {
    const user = requireUser(request);
    const id = newId();
    const createdAt = nowIso();
    const data = await exportData(user.id);
    fs.mkdirSync(exportDir, { recursive: true });
    const file = path.join(exportDir, `${id}.json`);
    const text = JSON.stringify(data, null, 2);
    fs.writeFileSync(`${file}.tmp`, text);
    fs.renameSync(`${file}.tmp`, file);
    const readyAt = nowIso();
    await db
      .insertInto("exports")
      .values({
        id,
        user_id: user.id,
        status: "ready",
        file_name: `${id}.json`,
        size: Buffer.byteLength(text),
        created_at: createdAt,
        ready_at: readyAt,
      })
      .execute();
    await ctx.mailer
      .send({
        to: user.email,
        subject: "Your Quorvel data export is ready",
        text: "Your data export is ready. Download it from Settings > Your data in the app.\n",
      })
      .catch((err) => request.log.error({ err }, "export mail failed"));
    reply.status(201);
    return {
      id,
      status: "ready",
      createdAt,
      readyAt,
      size: Buffer.byteLength(text),
      url: `/v1/me/exports/${id}/download`,
    };
  });
  app.get("/v1/me/exports", async (request) => {
    const user = requireUser(request);
    const rows = await db
      .selectFrom("exports")
      .selectAll()
      .where("user_id", "=", user.id)
      .orderBy("created_at", "desc")
      .execute();
    return {
      items: rows.map((e) => ({
        id: e.id,
        status: e.status,
        createdAt: e.created_at,
        readyAt: e.ready_at,
        size: e.size,
        url: `/v1/me/exports/${e.id}/download`,
      })),
    };
  });
  app.get("/v1/me/exports/:id/download", async (request, reply) => {
    const user = requireUser(request);
    const row = await db
      .selectFrom("exports")
      .selectAll()
      .where("id", "=", (request.params as { id: string }).id)
      .where("user_id", "=", user.id)
      .executeTakeFirst();
    if (!row?.file_name) throw notFound();
    const file = path.join(exportDir, row.file_name);
    if (!fs.existsSync(file)) throw notFound();
    return reply
      .type("application/json")
      .header("content-disposition", `attachment; filename="quorvel-export-${row.created_at.slice(0, 10)}.json"`)
      .send(fs.createReadStream(file));
  });

  async function exportData(userId: string) {
    const user = await db.selectFrom("users").selectAll().where("id", "=", userId).executeTakeFirstOrThrow();
    const owned = async (table: "addresses" | "payment_methods" | "meetup_spots" | "alerts") =>
      (await db.selectFrom(table).selectAll().where("user_id", "=", userId).execute()).map((r) => ({
        id: r.id,
        ...json<object>(r.data, {}),
        createdAt: r.created_at,
      }));
    const settings = await db.selectFrom("user_settings").selectAll().where("user_id", "=", userId).execute();
    return {
      exportedAt: nowIso(),
      account: { ...(await meRecord(db, user)) },
      settings: Object.fromEntries(settings.map((s) => [s.kind, json(s.value, null)])),
      addresses: await owned("addresses"),
      paymentMethods: await owned("payment_methods"),
      meetupSpots: await owned("meetup_spots"),
      alerts: await owned("alerts"),
      copies: await db.selectFrom("copies").selectAll().where("user_id", "=", userId).execute(),
      disposals: await db.selectFrom("disposals").selectAll().where("user_id", "=", userId).execute(),
    };
  }

  app.post("/v1/me/delete", async (request) => {
    const user = requireUser(request);
    const body = parse(deleteAccountBody, request.body);
    if (user.password_hash) {
      if (!body.password) throw new ApiError(403, "reauth_required", "confirm with your password");
      if (!(await verifyPassword(body.password, user.password_hash)))
        throw new ApiError(403, "invalid_password", "the password is wrong");
    }
    const at = new Date(Date.now() + DELETION_GRACE_DAYS * 86_400_000).toISOString();
    await db
      .updateTable("users")
      .set({ deletion_scheduled_at: at, updated_at: nowIso() })
      .where("id", "=", user.id)
      .execute();
    // Other devices are signed out; this one stays so the user can still cancel.
    await db
      .deleteFrom("sessions")
      .where("user_id", "=", user.id)
      .where("id", "!=", request.auth!.session.id)
      .execute();
    return { deletionScheduledAt: at };
  });
  app.post("/v1/me/delete/cancel", async (request) => {
    const user = requireUser(request);
    await db
      .updateTable("users")
      .set({ deletion_scheduled_at: null, updated_at: nowIso() })
      .where("id", "=", user.id)
      .execute();
    return { deletionScheduledAt: null };
  });
}
