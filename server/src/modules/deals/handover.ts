import crypto from "node:crypto";
import { HANDOVER_CODE_ATTEMPTS, HANDOVER_CODE_TTL_MS, HANDOVER_QR_PREFIX, type HandoverCode } from "@quorvel/domain";
import type { Kysely } from "kysely";
import type { Database, DealHandoverCodeTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { newId, randomToken, sha256 } from "../../http/util";
import { applyStep, handoverState, notAllowed } from "./machine";
import { qrDataUrl } from "./qr-image";
import type { Deals } from "./service";
import { partyDeal, roleOf, stateOf } from "./views";

const qrInvalid = () => new ApiError(409, "qr_invalid", "that QR isn't valid any more; ask for a new one");
const qrExpired = () => new ApiError(409, "qr_expired", "that QR expired; ask the buyer for a new one");
const codeLocked = () => new ApiError(409, "code_locked", "too many wrong codes; ask the buyer for a new code");

/**
 * The meetup handover: the buyer shows a QR code (or its six digits) that only lives a
 * short while and works once; the seller scans or types it in front of them, which records
 * that the two met. Wrong codes count against the code, and too many lock it.
 */
export class Handover {
  constructor(
    private readonly db: Kysely<Database>,
    private readonly deals: Deals,
    private readonly clock: () => number = Date.now,
  ) {}

  /** A new code for the buyer to show; any earlier code of the deal stops working. */
  async issue(userId: string, dealId: string): Promise<HandoverCode> {
    const token = randomToken(24);
    const code = String(crypto.randomInt(0, 1_000_000)).padStart(6, "0");
    const now = this.clock();
    const expiresAt = new Date(now + HANDOVER_CODE_TTL_MS).toISOString();
    await this.db.transaction().execute(async (trx) => {
      const row = await partyDeal(trx, userId, dealId);
      if (!handoverState(stateOf(row), roleOf(row, userId)).canShow) throw notAllowed();
      await trx.deleteFrom("deal_handover_codes").where("deal_id", "=", dealId).where("used_at", "is", null).execute();
      await trx
        .insertInto("deal_handover_codes")
        .values({
          id: newId(),
          deal_id: dealId,
          token_hash: sha256(token),
          code_hash: sha256(`${dealId}:${code}`),
          expires_at: expiresAt,
          attempts: 0,
          locked_at: null,
          used_at: null,
          created_at: new Date(now).toISOString(),
        })
        .execute();
    });
    return { qr: await qrDataUrl(HANDOVER_QR_PREFIX + token), code, expiresAt, ttlMs: HANDOVER_CODE_TTL_MS };
  }

  /** The seller scanned the buyer's QR. */
  async confirmToken(userId: string, text: string) {
    const token = text.startsWith(HANDOVER_QR_PREFIX) ? text.slice(HANDOVER_QR_PREFIX.length) : text;
    const found = await this.db
      .selectFrom("deal_handover_codes")
      .selectAll()
      .where("token_hash", "=", sha256(token))
      .executeTakeFirst();
    if (!found) throw qrInvalid();
    // Only a side of the deal learns anything about the code.
    await partyDeal(this.db, userId, found.deal_id);
    return this.use(userId, found.deal_id, (code) => code.id === found.id);
  }

  /** The seller typed the six digits under the buyer's QR. */
  async confirmCode(userId: string, dealId: string, digits: string) {
    return this.use(userId, dealId, (code) =>
      crypto.timingSafeEqual(Buffer.from(code.code_hash), Buffer.from(sha256(`${dealId}:${digits}`))),
    );
  }

  private async use(userId: string, dealId: string, matches: (code: DealHandoverCodeTable) => boolean) {
    const nowMs = this.clock();
    const now = new Date(nowMs).toISOString();
    let wrong: ApiError | null = null;
    await this.deals.run(async (trx) => {
      const row = await partyDeal(trx, userId, dealId);
      const state = stateOf(row);
      if (!handoverState(state, roleOf(row, userId)).canScan) throw notAllowed();
      const code = await trx
        .selectFrom("deal_handover_codes")
        .selectAll()
        .where("deal_id", "=", dealId)
        .where("used_at", "is", null)
        .orderBy("created_at", "desc")
        .executeTakeFirst();
      if (!code) throw qrInvalid();
      if (code.locked_at) throw codeLocked();
      if (!matches(code)) {
        // The wrong try is counted in this transaction, which commits; the answer follows.
        const attempts = code.attempts + 1;
        const locked = attempts >= HANDOVER_CODE_ATTEMPTS;
        await trx
          .updateTable("deal_handover_codes")
          .set({ attempts, locked_at: locked ? now : null })
          .where("id", "=", code.id)
          .where("attempts", "=", code.attempts)
          .execute();
        wrong = locked
          ? codeLocked()
          : new ApiError(400, "code_invalid", "wrong code", { attemptsLeft: HANDOVER_CODE_ATTEMPTS - attempts });
        return { row, stored: [] };
      }
      if (code.expires_at <= now) throw qrExpired();
      const used = await trx
        .updateTable("deal_handover_codes")
        .set({ used_at: now })
        .where("id", "=", code.id)
        .where("used_at", "is", null)
        .executeTakeFirst();
      if (!used.numUpdatedRows) throw qrInvalid();
      // Scanning stands for the seller's "we met"; the buyer confirms with their own.
      const out = applyStep("met", state, "seller", {}, nowMs);
      out.flow.handoverScannedAt = now;
      out.events[0].payload = { by: "qr" };
      return this.deals.commit(trx, row, out, userId);
    });
    if (wrong) throw wrong;
    return this.deals.record(userId, dealId);
  }
}
