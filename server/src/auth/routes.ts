import { z } from "zod";
import type { FastifyRequest } from "fastify";
import type { AppContext } from "../context";
import type { UserTable } from "../db/schema";
import { isUniqueViolation } from "../db/database";
import { ApiError } from "../http/errors";
import { isRecord } from "../http/util";
import type { App } from "../http/schema";
import { hashPassword } from "./passwords";
import { revokeAllSessions, revokeSession } from "./session";
import { createUser, preferencesFromHeaders, userView } from "../modules/me/service";
import {
  authAnswer,
  passwordResetRequestBody,
  resetPasswordBody,
  sendVerificationBody,
  sessionAnswer,
  signInAnswer,
  signInBody,
  signUpBody,
  statusAnswer,
} from "@quorvel/domain";
import {
  checkCredentials,
  createVerificationToken,
  issueToken,
  RESET_TOKEN_TTL_MS,
  resetPassword,
  resetTokenUsable,
  safeCallback,
  sendVerificationMail,
  takenBy,
  userByEmail,
  verifyEmail,
} from "./accounts";

// A link from an e-mail: whatever is not one plain value counts as missing.
const verifyEmailQuery = z.object({
  token: z.string().optional().catch(undefined),
  callbackURL: z.string().optional().catch(undefined),
});

export function authRoutes(app: App, ctx: AppContext): void {
  const { db, config } = ctx;
  // Guessing passwords is slowed per address and per client address together. The limit runs
  // before the body is checked, so the address is read from the raw body here.
  const signInLimit = {
    rateLimit: {
      max: config.signInLimitPerMinute,
      timeWindow: 60_000,
      keyGenerator: (req: FastifyRequest) => {
        const email = isRecord(req.body) ? req.body.email : undefined;
        return `${req.ip}|${typeof email === "string" ? email.trim().toLowerCase() : ""}`;
      },
    },
  };
  const mailLimit = { rateLimit: { max: config.mailLimitPerMinute, timeWindow: 60_000 } };
  // Setting a new password hashes it, so tries at reset tokens are limited per client address.
  const resetLimit = { rateLimit: { max: config.signInLimitPerMinute, timeWindow: 60_000 } };

  app.post(
    "/v1/auth/sign-up/email",
    { config: mailLimit, schema: { body: signUpBody, response: { 200: authAnswer } } },
    async (request, reply) => {
      const body = request.body;
      const refuseTaken = async () => {
        const taken = await takenBy(db, body.email, body.username);
        if (taken.email) throw new ApiError(422, "USER_ALREADY_EXISTS", "User already exists. Use another email.");
        if (taken.username)
          throw new ApiError(422, "USERNAME_IS_ALREADY_TAKEN", "Username is already taken. Please try another.");
      };
      await refuseTaken();
      const passwordHash = await hashPassword(body.password);
      const user = await createUser(
        db,
        { email: body.email, name: body.name, username: body.username, passwordHash },
        preferencesFromHeaders(request.headers),
      ).catch(async (err: unknown) => {
        // A sign-up that raced another one for the same address or name loses like a late one.
        if (isUniqueViolation(err)) await refuseTaken();
        throw err;
      });
      const token = await issueToken(ctx, user.id, request, reply);
      await sendVerificationMail(ctx, user, body.callbackURL).catch((err) =>
        request.log.error({ err }, "verification mail failed"),
      );
      return { token, user: userView(user) };
    },
  );

  app.post(
    "/v1/auth/sign-in/email",
    { config: signInLimit, schema: { body: signInBody, response: { 200: signInAnswer } } },
    async (request, reply) => {
      const user = await checkCredentials(ctx, request.ip, request.body.email, request.body.password);
      const token = await issueToken(ctx, user.id, request, reply);
      return { token, user: userView(user), redirect: false };
    },
  );

  app.post(
    "/v1/auth/sign-out",
    { schema: { response: { 200: z.object({ success: z.boolean() }) } } },
    async (request) => {
      if (request.auth) await revokeSession(db, request.auth.session);
      return { success: true };
    },
  );

  app.get("/v1/auth/get-session", { schema: { response: { 200: sessionAnswer } } }, async (request) => {
    if (!request.auth) return null;
    const { session, user } = request.auth;
    return {
      session: { id: session.id, expiresAt: session.expires_at, createdAt: session.created_at },
      user: userView(user),
    };
  });

  app.post(
    "/v1/auth/request-password-reset",
    { config: mailLimit, schema: { body: passwordResetRequestBody, response: { 200: statusAnswer } } },
    async (request) => {
      const body = request.body;
      const user = await userByEmail(db, body.email);
      // The answer is the same whether or not the address has an account, and so is its
      // timing: the link is made and mailed after the answer has gone.
      if (user) {
        void (async () => {
          const token = await createVerificationToken(db, user.id, "reset", RESET_TOKEN_TTL_MS);
          const target = new URL(safeCallback(ctx, body.redirectTo, "/reset-password"));
          target.searchParams.set("token", token);
          await ctx.mailer.send({
            to: user.email,
            subject: "Reset your Quorvel password",
            text: `Hi ${user.name},\n\nsomeone asked to reset the password of your Quorvel account. To choose a new one, open:\n${target}\n\nThe link is valid for one hour. If it was not you, ignore this mail.\n`,
            link: target.toString(),
          });
        })().catch((err: unknown) => request.log.error({ err }, "password reset mail failed"));
      }
      return { status: true };
    },
  );

  app.post(
    "/v1/auth/reset-password",
    { config: resetLimit, schema: { body: resetPasswordBody, response: { 200: statusAnswer } } },
    async (request) => {
      const invalid = () => new ApiError(400, "INVALID_TOKEN", "Invalid token");
      // Made-up tokens cost a lookup, never a hash.
      if (!(await resetTokenUsable(db, request.body.token))) throw invalid();
      const passwordHash = await hashPassword(request.body.newPassword);
      const userId = await resetPassword(db, request.body.token, passwordHash);
      if (!userId) throw invalid();
      // A new password ends every session, including one an intruder may hold.
      await revokeAllSessions(db, userId);
      return { status: true };
    },
  );

  app.post(
    "/v1/auth/send-verification-email",
    { config: mailLimit, schema: { body: sendVerificationBody, response: { 200: statusAnswer } } },
    async (request) => {
      const body = request.body;
      let user: UserTable | undefined = request.auth?.user;
      if (!user && body.email) user = await userByEmail(db, body.email);
      if (user && !user.email_verified_at) await sendVerificationMail(ctx, user, body.callbackURL);
      return { status: true };
    },
  );

  app.get(
    "/v1/auth/verify-email",
    { schema: { querystring: verifyEmailQuery, response: { 200: statusAnswer } } },
    async (request, reply) => {
      const { token, callbackURL } = request.query;
      const valid = await verifyEmail(db, token);
      if (callbackURL) {
        const target = new URL(safeCallback(ctx, callbackURL, "/dashboard"));
        if (!valid) target.searchParams.set("error", "INVALID_TOKEN");
        return reply.redirect(target.toString());
      }
      if (!valid) throw new ApiError(400, "INVALID_TOKEN", "Invalid token");
      return { status: true };
    },
  );

  // No social provider is configured on this server; the meta record lists none either.
  for (const route of ["/v1/auth/sign-in/social", "/v1/auth/link-social"]) {
    app.post(route, async () => {
      throw new ApiError(404, "PROVIDER_NOT_FOUND", "Provider not found");
    });
  }
}
