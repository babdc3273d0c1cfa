import crypto from "node:crypto";
import type { FastifyReply, FastifyRequest } from "fastify";
import type { AppContext } from "../context";
import type { DB } from "../db/database";
import type { UserTable } from "../db/schema";
import { ApiError } from "../http/errors";
import { newId, nowIso, randomToken, sha256 } from "../http/util";
import { verifyPassword } from "./passwords";
import { activeRestriction, createSession } from "./session";
import { restrictionMessage } from "@quorvel/domain";

// Accounts: credentials, one-time e-mail tokens and the desktop sign-in codes.

export const RESET_TOKEN_TTL_MS = 60 * 60 * 1000;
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

/**
 * Checks a password of an account under the one per-account limit of wrong guesses, whichever
 * route asks. Guesses at an address without an account are limited the same way, so the
 * answers do not tell the two apart.
 */
async function limitedPasswordCheck(ctx: AppContext, key: string, password: string, hash: string | null) {
  ctx.passwordChecks.check(key);
  const ok = await verifyPassword(password, hash);
  if (!ok) ctx.passwordChecks.spend(key);
  return ok;
}

/** Whether the password is the signed-in user's, for actions that ask for it again. */
export function confirmPassword(ctx: AppContext, user: UserTable, password: string): Promise<boolean> {
  return limitedPasswordCheck(ctx, `user:${user.id}`, password, user.password_hash);
}

/** Signs in with e-mail and password; shared by the JSON route and the browser sign-in page. */
export async function checkCredentials(
  ctx: AppContext,
  client: string,
  email: string,
  password: string,
): Promise<UserTable> {
  // One client trying many accounts is limited across all of them.
  ctx.signInClients.check(client);
  const address = email.trim().toLowerCase();
  const user = await ctx.db.selectFrom("users").selectAll().where("email", "=", address).executeTakeFirst();
  const key = user ? `user:${user.id}` : `email:${address}`;
  const ok = await limitedPasswordCheck(ctx, key, password, user?.password_hash ?? null);
  if (!user || !ok) {
    ctx.signInClients.spend(client);
    throw new ApiError(401, "INVALID_EMAIL_OR_PASSWORD", "Invalid email or password");
  }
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

export async function createVerificationToken(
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

export async function sendVerificationMail(ctx: AppContext, user: UserTable, callbackURL?: string): Promise<void> {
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

export function userByEmail(db: DB, email: string) {
  return db.selectFrom("users").selectAll().where("email", "=", email).executeTakeFirst();
}

/** Which of an e-mail address and a username already belong to an account. */
export async function takenBy(db: DB, email: string, username: string) {
  const rows = await db
    .selectFrom("users")
    .select(["email", "username"])
    .where((eb) => eb.or([eb("email", "=", email), eb("username", "=", username)]))
    .execute();
  return { email: rows.some((u) => u.email === email), username: rows.length > 0 };
}

/** The reset token's row while it can still be used, else undefined. */
async function usableResetToken(db: Pick<DB, "selectFrom">, token: string, now: string) {
  const row = await db
    .selectFrom("verification_tokens")
    .selectAll()
    .where("token_hash", "=", sha256(token))
    .where("kind", "=", "reset")
    .executeTakeFirst();
  return row && !row.used_at && row.expires_at > now ? row : undefined;
}

/** Whether a reset token can still be used; checked before the costly hashing of a new password. */
export async function resetTokenUsable(db: DB, token: string): Promise<boolean> {
  return (await usableResetToken(db, token, nowIso())) !== undefined;
}

/** Spends a reset token and sets the new password; answers the user, or null for a bad token. */
export async function resetPassword(db: DB, token: string, passwordHash: string): Promise<string | null> {
  const now = nowIso();
  return db.transaction().execute(async (trx) => {
    const row = await usableResetToken(trx, token, now);
    if (!row) return null;
    // Using one reset link ends every other outstanding one, which may sit in an old mailbox.
    await trx
      .updateTable("verification_tokens")
      .set({ used_at: now })
      .where("user_id", "=", row.user_id)
      .where("kind", "=", "reset")
      .where("used_at", "is", null)
      .execute();
    await trx
      .updateTable("users")
      .set({ password_hash: passwordHash, updated_at: now })
      .where("id", "=", row.user_id)
      .execute();
    return row.user_id;
  });
}

/** Spends a verification token and marks the address confirmed; false for a bad token. */
export async function verifyEmail(db: DB, token: string | undefined): Promise<boolean> {
  if (!token) return false;
  const now = nowIso();
  const row = await db
    .selectFrom("verification_tokens")
    .selectAll()
    .where("token_hash", "=", sha256(token))
    .where("kind", "=", "verify")
    .executeTakeFirst();
  if (!row || row.used_at || row.expires_at <= now) return false;
  await db.transaction().execute(async (trx) => {
    await trx.updateTable("verification_tokens").set({ used_at: now }).where("id", "=", row.id).execute();
    await trx
      .updateTable("users")
      .set({ email_verified_at: now, updated_at: now })
      .where("id", "=", row.user_id)
      .where("email_verified_at", "is", null)
      .execute();
  });
  return true;
}

/** Stores a one-time desktop sign-in code for the user, bound to the app's challenge. */
export async function storeNativeCode(db: DB, userId: string, challenge: string, ttlMs: number): Promise<string> {
  const code = randomToken();
  await db
    .insertInto("native_auth_codes")
    .values({
      code_hash: sha256(code),
      challenge,
      user_id: userId,
      expires_at: new Date(Date.now() + ttlMs).toISOString(),
      used_at: null,
      created_at: nowIso(),
    })
    .execute();
  return code;
}

/** Spends a desktop sign-in code; answers its user when the verifier matches the challenge. */
export async function redeemNativeCode(db: DB, code: string, verifier: string): Promise<string | null> {
  const now = nowIso();
  const expected = crypto.createHash("sha256").update(verifier).digest("base64url");
  return db.transaction().execute(async (trx) => {
    const row = await trx
      .selectFrom("native_auth_codes")
      .selectAll()
      .where("code_hash", "=", sha256(code))
      .executeTakeFirst();
    if (!row || row.used_at || row.expires_at <= now) return null;
    // A code is spent by the first attempt, right or wrong, so it cannot be guessed at.
    await trx.updateTable("native_auth_codes").set({ used_at: now }).where("code_hash", "=", row.code_hash).execute();
    const a = Buffer.from(row.challenge);
    const b = Buffer.from(expected);
    return a.length === b.length && crypto.timingSafeEqual(a, b) ? row.user_id : null;
  });
}
