import type { FastifyReply, FastifyRequest } from "fastify";
import type { Transaction } from "kysely";
import { type DB, isUniqueViolation } from "../../db/database";
import type { Database } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { canonicalJson, json, nowIso, sha256 } from "../../http/util";

const MAX_KEY_LENGTH = 200;

export interface Outcome<T> {
  status: number;
  body: T;
}

/**
 * Runs a write once per `idempotency-key`. The key, the request's fingerprint and the answer
 * are stored in the same transaction as the write, so a replay (say, an offline queue
 * resending after a lost answer) gets the first answer again and changes nothing. A failed
 * write stores nothing and may be retried. Reusing a key for a different request is refused.
 */
export async function idempotent<T>(
  db: DB,
  request: FastifyRequest,
  reply: FastifyReply,
  userId: string,
  scope: string,
  run: (trx: Transaction<Database>) => Promise<Outcome<T>>,
): Promise<T> {
  const header = request.headers["idempotency-key"];
  const key = typeof header === "string" ? header.trim() : undefined;
  if (key !== undefined && (key.length === 0 || key.length > MAX_KEY_LENGTH || !/^[\x21-\x7e]+$/.test(key))) {
    throw new ApiError(400, "validation_failed", "invalid idempotency-key", {
      issues: [{ path: "idempotency-key", message: "invalid" }],
    });
  }
  // Canonical, so that a client which writes the same body with its keys in another order
  // (a rebuilt offline queue, another JSON encoder) still gets its replay.
  const fingerprint = sha256(canonicalJson({ scope, body: request.body ?? null }));
  const storedAnswer = async (q: Pick<DB, "selectFrom">) => {
    if (!key) return null;
    const stored = await q
      .selectFrom("idempotency_keys")
      .selectAll()
      .where("user_id", "=", userId)
      .where("key", "=", key)
      .where("scope", "=", scope)
      .executeTakeFirst();
    if (!stored) return null;
    // Keys stored before fingerprints were canonical hold the hash of the body as checked.
    const legacy = sha256(JSON.stringify({ scope, body: request.body ?? null }));
    if (stored.request_hash !== fingerprint && stored.request_hash !== legacy)
      throw new ApiError(409, "conflict", "this idempotency-key was used for a different request");
    // The stored answer is the one the first request gave, of the same route.
    return { status: stored.status_code, body: json<T>(stored.response_json, null as T), replayed: true };
  };
  const outcome = await db
    .transaction()
    .execute(async (trx) => {
      const stored = await storedAnswer(trx);
      if (stored) return stored;
      const result = await run(trx);
      if (key) {
        await trx
          .insertInto("idempotency_keys")
          .values({
            user_id: userId,
            key,
            scope,
            request_hash: fingerprint,
            status_code: result.status,
            response_json: JSON.stringify(result.body),
            created_at: nowIso(),
          })
          .execute();
      }
      return { ...result, replayed: false };
    })
    .catch(async (err: unknown) => {
      // Two requests with the same key at once: the one that stored its key second was rolled
      // back whole, and answers what the first one stored.
      const replay = key && isUniqueViolation(err) ? await storedAnswer(db) : null;
      if (!replay) throw err;
      return replay;
    });
  if (outcome.replayed) reply.header("idempotent-replayed", "true");
  reply.status(outcome.status);
  return outcome.body;
}
