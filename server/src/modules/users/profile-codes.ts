import crypto from "node:crypto";
import { PROFILE_CODE_ALPHABET, PROFILE_CODE_LENGTH } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { nowIso } from "../../http/util";
import "../friends/tables";

// A user's profile code: a short text that leads to their profile (printed on a card or
// read out at an event). One per user, made the first time it is asked for.

const ATTEMPTS = 5;

function randomCode(): string {
  const bytes = crypto.randomBytes(PROFILE_CODE_LENGTH);
  return [...bytes].map((b) => PROFILE_CODE_ALPHABET[b % PROFILE_CODE_ALPHABET.length]).join("");
}

export async function profileCodeOf(db: DB, userId: string): Promise<string> {
  for (let attempt = 0; attempt < ATTEMPTS; attempt++) {
    const existing = await db
      .selectFrom("profile_codes")
      .select("code")
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (existing) return existing.code;
    // A clash with another user's code, or this user's own second request at the same
    // moment, fails the insert; the next round reads the winner or tries a new code.
    await db
      .insertInto("profile_codes")
      .values({ code: randomCode(), user_id: userId, created_at: nowIso() })
      .onConflict((oc) => oc.doNothing())
      .execute();
  }
  throw new Error("no free profile code");
}

export async function userIdOfCode(db: DB, code: string): Promise<string | null> {
  const row = await db.selectFrom("profile_codes").select("user_id").where("code", "=", code).executeTakeFirst();
  return row?.user_id ?? null;
}
