import type { FastifyInstance, FastifyReply, FastifyRequest } from "fastify";
import type { AppContext } from "../context";
import { ApiError } from "../http/errors";
import { newId, nowIso, parse, randomToken, sha256 } from "../http/util";
import { hashPassword, verifyPassword } from "./passwords";
import { activeRestriction, createSession, revokeAllSessions, revokeSession } from "./session";
import { createUser, preferencesFromHeaders, userView } from "../modules/me/service";
import {
  passwordResetRequestBody,
  resetPasswordBody,
  restrictionMessage,
  sendVerificationBody,
  signInBody,
  signUpBody,
} from "@quorvel/domain";
import type { DB } from "../db/database";
import type { UserTable } from "../db/schema";

const RESET_TOKEN_TTL_MS = 60 * 60 * 1000;
const VERIFY_TOKEN_TTL_MS = 24 * 60 * 60 * 1000;

export async function issueToken(
  ctx: AppContext,
  userId: string,
  request: FastifyRequest,
  reply: FastifyReply,
): Promise<string> {
  const token = await createSession(ctx.db, userId, ctx.config.sessionDays, request.headers["user-agent"] ?? null);
  reply.header("set-auth-token", token);
  return token;
}

/** Signs in with e-mail and password; shared by the JSON route and the browser sign-in page. */
export async function checkCredentials(db: DB, email: string, password: string): Promise<UserTable> {
  const user = await db
    .selectFrom("users")
    .selectAll()
    .where("email", "=", email.trim().toLowerCase())
    .executeTakeFirst();
  const ok = await verifyPassword(password, user?.password_hash ?? null);
  if (!user || !ok) throw new ApiError(401, "INVALID_EMAIL_OR_PASSWORD", "Invalid email or password");
  const restriction = activeRestriction(user);
  if (restriction) throw new ApiError(403, "BANNED_USER", restrictionMessage(restriction), { restriction });
  return user;
}

/**
 * Only links back into the web client are followed: a path, or an address on the client's
 * own origin. Anything else would let a crafted e-mail send people to another site.
 */
export function safeCallback(ctx: AppContext, callback: string | undefined, fallbackPath: string): string {
  const base = new URL(ctx.config.publicWebUrl);
  if (callback) {
    try {
      const url = new URL(callback, base);
      if (url.origin === base.origin) return url.toString();
    } catch {
      // fall back below
    }
  }
  return new URL(fallbackPath, base).toString();
}

async function createVerificationToken(
  db: DB,
  userId: string,
  kind: "reset" | "verify",
  ttlMs: number,
): Promise<string> {
  const token = randomToken();
  const now = Date.now();
  await db
    .insertInto("verification_tokens")
    .values({
      id: newId(),
      user_id: userId,
      kind,
      token_hash: sha256(token),
      expires_at: new Date(now + ttlMs).toISOString(),
      used_at: null,
      created_at: new Date(now).toISOString(),
    })
    .execute();
  return token;
}

async function sendVerificationMail(ctx: AppContext, user: UserTable, callbackURL?: string): Promise<void> {
  const token = await createVerificationToken(ctx.db, user.id, "verify", VERIFY_TOKEN_TTL_MS);
  const callback = safeCallback(ctx, callbackURL, "/dashboard");
  const link = `${ctx.config.publicApiUrl}/v1/auth/verify-email?token=${encodeURIComponent(token)}&callbackURL=${encodeURIComponent(callback)}`;
  await ctx.mailer.send({
    to: user.email,
    subject: "Confirm your e-mail address for Quorvel",
    text: `Hi ${user.name},\n\nplease confirm your e-mail address by opening this link:\n${link}\n\nThe link is valid for 24 hours.\n`,
    link,
  });
}

export function authRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db, config } = ctx;
  // Guessing passwords is slowed per address and per client address together.
  const signInLimit = {
    rateLimit: {
      max: config.signInLimitPerMinute,
      timeWindow: 60_000,
      keyGenerator: (req: FastifyRequest) => {
        const body = req.body as { email?: unknown } | undefined;
        return `${req.ip}|${typeof body?.email === "string" ? body.email.trim().toLowerCase() : ""}`;
      },
    },
  };
  const mailLimit = { rateLimit: { max: config.mailLimitPerMinute, timeWindow: 60_000 } };

  app.post("/v1/auth/sign-up/email", { config: mailLimit }, async (request, reply) => {
    const body = parse(signUpBody, request.body);
    const existing = await db
      .selectFrom("users")
      .select(["email", "username"])
      .where((eb) => eb.or([eb("email", "=", body.email), eb("username", "=", body.username)]))
      .execute();
    if (existing.some((u) => u.email === body.email)) {
      throw new ApiError(422, "USER_ALREADY_EXISTS", "User already exists. Use another email.");
    }
    if (existing.length > 0)
      throw new ApiError(422, "USERNAME_IS_ALREADY_TAKEN", "Username is already taken. Please try another.");
    const user = await createUser(
      db,
      { email: body.email, name: body.name, username: body.username, passwordHash: await hashPassword(body.password) },
      preferencesFromHeaders(request.headers),
    );
    const token = await issueToken(ctx, user.id, request, reply);
    await sendVerificationMail(ctx, user, body.callbackURL).catch((err) =>
      request.log.error({ err }, "verification mail failed"),
    );
    return { token, user: userView(user) };
  });

  app.post("/v1/auth/sign-in/email", { config: signInLimit }, async (request, reply) => {
    const body = parse(signInBody, request.body);
    const user = await checkCredentials(db, body.email, body.password);
    const token = await issueToken(ctx, user.id, request, reply);
    return { token, user: userView(user), redirect: false };
  });

  app.post("/v1/auth/sign-out", async (request) => {
    if (request.auth) await revokeSession(db, request.auth.session.id);
    return { success: true };
  });

  app.get("/v1/auth/get-session", async (request) => {
    if (!request.auth) return null;
    const { session, user } = request.auth;
    return {
      session: { id: session.id, expiresAt: session.expires_at, createdAt: session.created_at },
      user: userView(user),
    };
  });

  app.post("/v1/auth/request-password-reset", { config: mailLimit }, async (request) => {
    const body = parse(passwordResetRequestBody, request.body);
    const user = await db.selectFrom("users").selectAll().where("email", "=", body.email).executeTakeFirst();
    // The answer is the same whether or not the address has an account.
    if (user) {
      const token = await createVerificationToken(db, user.id, "reset", RESET_TOKEN_TTL_MS);
      const target = new URL(safeCallback(ctx, body.redirectTo, "/reset-password"));
      target.searchParams.set("token", token);
      await ctx.mailer.send({
        to: user.email,
        subject: "Reset your Quorvel password",
        text: `Hi ${user.name},\n\nsomeone asked to reset the password of your Quorvel account. To choose a new one, open:\n${target}\n\nThe link is valid for one hour. If it was not you, ignore this mail.\n`,
        link: target.toString(),
      });
    }
    return { status: true };
  });

  app.post("/v1/auth/reset-password", async (request) => {
    const body = parse(resetPasswordBody, request.body);
    const now = nowIso();
    const passwordHash = await hashPassword(body.newPassword);
    const done = await db.transaction().execute(async (trx) => {
      const row = await trx
        .selectFrom("verification_tokens")
        .selectAll()
        .where("token_hash", "=", sha256(body.token))
        .where("kind", "=", "reset")
        .executeTakeFirst();
      if (!row || row.used_at || row.expires_at <= now) return null;
      await trx.updateTable("verification_tokens").set({ used_at: now }).where("id", "=", row.id).execute();
      await trx
        .updateTable("users")
        .set({ password_hash: passwordHash, updated_at: now })
        .where("id", "=", row.user_id)
        .execute();
      return row.user_id;
    });
    if (!done) throw new ApiError(400, "INVALID_TOKEN", "Invalid token");
    // A new password ends every session, including one an intruder may hold.
    await revokeAllSessions(db, done);
    return { status: true };
  });

  app.post("/v1/auth/send-verification-email", { config: mailLimit }, async (request) => {
    const body = parse(sendVerificationBody, request.body);
    let user: UserTable | undefined = request.auth?.user;
    if (!user && body.email)
      user = await db.selectFrom("users").selectAll().where("email", "=", body.email).executeTakeFirst();
    if (user && !user.email_verified_at) await sendVerificationMail(ctx, user, body.callbackURL);
    return { status: true };
  });

  app.get("/v1/auth/verify-email", async (request, reply) => {
    const query = request.query as { token?: string; callbackURL?: string };
    const now = nowIso();
    const row = query.token
      ? await db
          .selectFrom("verification_tokens")
          .selectAll()
          .where("token_hash", "=", sha256(String(query.token)))
          .where("kind", "=", "verify")
          .executeTakeFirst()
      : undefined;
    const valid = row && !row.used_at && row.expires_at > now;
    if (valid) {
      await db.transaction().execute(async (trx) => {
        await trx.updateTable("verification_tokens").set({ used_at: now }).where("id", "=", row.id).execute();
        await trx
          .updateTable("users")
          .set({ email_verified_at: now, updated_at: now })
          .where("id", "=", row.user_id)
          .where("email_verified_at", "is", null)
          .execute();
      });
    }
    if (query.callbackURL) {
      const target = new URL(safeCallback(ctx, query.callbackURL, "/dashboard"));
      if (!valid) target.searchParams.set("error", "INVALID_TOKEN");
      return reply.redirect(target.toString());
    }
    if (!valid) throw new ApiError(400, "INVALID_TOKEN", "Invalid token");
    return { status: true };
  });

  // No social provider is configured on this server; the meta record lists none either.
  for (const route of ["/v1/auth/sign-in/social", "/v1/auth/link-social"]) {
    app.post(route, async () => {
      throw new ApiError(404, "PROVIDER_NOT_FOUND", "Provider not found");
    });
  }
}
