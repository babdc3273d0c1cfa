import type { FastifyReply, FastifyRequest } from "fastify";
import type { AppContext, Auth } from "../context";
import type { DB } from "../db/database";
import type { SessionTable, UserTable } from "../db/schema";
import { ApiError, unauthorized } from "../http/errors";
import { newId, randomToken, sha256 } from "../http/util";
import { restrictionMessage, type Restriction } from "@quorvel/domain";

// Writing the last-use time on every request would turn every read into a write; once a
// minute is enough to tell active sessions apart.
const LAST_USED_GRANULARITY_MS = 60_000;
// A session found by its token is kept this long, so a burst of requests reads it once. Every
// sign-out and revocation in this process forgets it at once; another server process sharing
// the database sees a sign-out within this time.
const SESSION_KEEP_MS = 2_000;
const SESSIONS_KEPT = 10_000;

/** Sessions recently found by their token's hash, per database. */
class SessionCache {
  private readonly entries = new Map<string, { session: SessionTable; until: number }>();

  get(hash: string, now: number): SessionTable | undefined {
    const entry = this.entries.get(hash);
    if (entry && entry.until > now) return entry.session;
    if (entry) this.entries.delete(hash);
    return undefined;
  }

  keep(hash: string, session: SessionTable, now: number): void {
    if (this.entries.size >= SESSIONS_KEPT) this.entries.clear();
    this.entries.set(hash, { session, until: now + SESSION_KEEP_MS });
  }

  forget(match: (session: SessionTable) => boolean): void {
    for (const [hash, entry] of this.entries) if (match(entry.session)) this.entries.delete(hash);
  }
}

const sessionCaches = new WeakMap<DB, SessionCache>();

function sessionCache(db: DB): SessionCache {
  let cache = sessionCaches.get(db);
  if (!cache) {
    cache = new SessionCache();
    sessionCaches.set(db, cache);
  }
  return cache;
}

/** Forgets the kept sessions of a user, after their rows were deleted or changed. */
export function forgetSessions(db: DB, userId: string): void {
  sessionCache(db).forget((s) => s.user_id === userId);
}

export async function createSession(
  db: DB,
  userId: string,
  days: number,
  userAgent: string | null,
  familyId?: string,
): Promise<string> {
  const token = randomToken();
  const now = new Date();
  const id = newId();
  await db
    .insertInto("sessions")
    .values({
      id,
      family_id: familyId ?? id,
      user_id: userId,
      token_hash: sha256(token),
      created_at: now.toISOString(),
      last_used_at: now.toISOString(),
      expires_at: new Date(now.getTime() + days * 86_400_000).toISOString(),
      rotated_at: null,
      user_agent: userAgent?.slice(0, 200) ?? null,
    })
    .execute();
  return token;
}

export function findUser(db: DB, id: string): Promise<UserTable | undefined> {
  return db.selectFrom("users").selectAll().where("id", "=", id).executeTakeFirst();
}

export function bearerToken(request: FastifyRequest): string | null {
  const header = request.headers.authorization;
  if (!header) return null;
  const match = /^Bearer\s+([A-Za-z0-9_-]{20,200})$/i.exec(header.trim());
  return match ? match[1] : null;
}

/**
 * Finds the session of a request and rotates its token once it is older than the rotation
 * age: the answer then carries the new token in `set-auth-token`, and the old one keeps
 * working only for a short grace so that requests already in flight do not fail.
 */
export async function resolveSession(
  ctx: AppContext,
  request: FastifyRequest,
  reply: FastifyReply,
): Promise<Auth | null> {
  const token = bearerToken(request);
  if (!token) return null;
  const { db, config } = ctx;
  const cache = sessionCache(db);
  const hash = sha256(token);
  const now = Date.now();
  let session = cache.get(hash, now);
  if (!session) {
    session = await db.selectFrom("sessions").selectAll().where("token_hash", "=", hash).executeTakeFirst();
    if (!session) return null;
    cache.keep(hash, session, now);
  }
  if (Date.parse(session.expires_at) <= now) return null;
  if (session.rotated_at && now - Date.parse(session.rotated_at) > config.tokenGraceSeconds * 1000) return null;
  const user = await findUser(db, session.user_id);
  if (!user) return null;

  if (!session.rotated_at && now - Date.parse(session.created_at) >= config.tokenRotateSeconds * 1000) {
    const fresh = await db.transaction().execute(async (trx) => {
      // The update is conditional so that two concurrent requests cannot both rotate.
      const marked = await trx
        .updateTable("sessions")
        .set({ rotated_at: new Date(now).toISOString() })
        .where("id", "=", session.id)
        .where("rotated_at", "is", null)
        .executeTakeFirst();
      if (Number(marked.numUpdatedRows) !== 1) return null;
      return createSession(trx, user.id, config.sessionDays, session.user_agent, session.family_id);
    });
    cache.forget((s) => s.id === session.id);
    if (fresh) reply.header("set-auth-token", fresh);
  } else if (now - Date.parse(session.last_used_at) > LAST_USED_GRANULARITY_MS) {
    const at = new Date(now).toISOString();
    await db.updateTable("sessions").set({ last_used_at: at }).where("id", "=", session.id).execute();
    session.last_used_at = at;
  }
  return { user, session };
}

export function activeRestriction(user: UserTable, now = Date.now()): Restriction | null {
  if (user.restriction_kind === "ban") {
    return { kind: "ban", reason: user.restriction_reason, note: user.restriction_note };
  }
  if (user.restriction_kind === "suspension" && user.restriction_until && Date.parse(user.restriction_until) > now) {
    return {
      kind: "suspension",
      reason: user.restriction_reason,
      note: user.restriction_note,
      until: user.restriction_until,
    };
  }
  return null;
}

export function bannedError(restriction: Restriction): ApiError {
  return new ApiError(403, "user_banned", restrictionMessage(restriction), { restriction });
}

/** The signed-in, unrestricted user of a request, or the matching error answer. */
export function requireUser(request: FastifyRequest): UserTable {
  if (!request.auth) throw unauthorized();
  const restriction = activeRestriction(request.auth.user);
  if (restriction) throw bannedError(restriction);
  return request.auth.user;
}

/** Trading needs a public name; users who signed in through a provider may not have one yet. */
export function requireUsername(request: FastifyRequest): UserTable {
  const user = requireUser(request);
  if (!user.username) throw new ApiError(403, "username_required", "choose a username first");
  return user;
}

/** Ends a sign-in: the token of the session and every token rotated from or into it. */
export async function revokeSession(db: DB, session: Pick<SessionTable, "family_id">): Promise<void> {
  await db.deleteFrom("sessions").where("family_id", "=", session.family_id).execute();
  sessionCache(db).forget((s) => s.family_id === session.family_id);
}

export async function revokeAllSessions(db: DB, userId: string): Promise<void> {
  await db.deleteFrom("sessions").where("user_id", "=", userId).execute();
  forgetSessions(db, userId);
}
