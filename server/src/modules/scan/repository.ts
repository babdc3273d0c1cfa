import { SCAN_DAILY_LIMIT, type ScanQuota, type ScanSessionBody, type ScanTarget } from "@quorvel/domain";
import type { DB } from "../../db/database";
import type { CopyTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { saveCopy, type Trx } from "../inventory/service";

const dayOf = (now: Date) => now.toISOString().slice(0, 10);
const nextMidnight = (now: Date) =>
  new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth(), now.getUTCDate() + 1)).toISOString();

export class ScanRepository {
  constructor(private readonly db: DB) {}

  async quota(userId: string, now = new Date()): Promise<ScanQuota> {
    const row = await this.db
      .selectFrom("scan_usage")
      .select("used")
      .where("user_id", "=", userId)
      .where("day", "=", dayOf(now))
      .executeTakeFirst();
    return quotaRecord(row?.used ?? 0, now);
  }

  /**
   * Takes up to `wanted` recognitions from today's allowance and answers how many were
   * granted; the rest of the images are answered as limited.
   */
  async take(userId: string, wanted: number, now = new Date()): Promise<{ granted: number; quota: ScanQuota }> {
    return this.db.transaction().execute(async (trx) => {
      const day = dayOf(now);
      const row = await trx
        .selectFrom("scan_usage")
        .select("used")
        .where("user_id", "=", userId)
        .where("day", "=", day)
        .executeTakeFirst();
      const used = row?.used ?? 0;
      const granted = Math.max(0, Math.min(wanted, SCAN_DAILY_LIMIT - used));
      if (granted > 0) {
        await trx
          .insertInto("scan_usage")
          .values({ user_id: userId, day, used: used + granted })
          .onConflict((c) => c.columns(["user_id", "day"]).doUpdateSet({ used: used + granted }))
          .execute();
      }
      return { granted, quota: quotaRecord(used + granted, now) };
    });
  }

  /** Gives back recognitions that were taken but not spent (an image that did not decode). */
  async giveBack(userId: string, count: number, now = new Date()): Promise<ScanQuota> {
    if (count > 0) {
      await this.db
        .updateTable("scan_usage")
        .set((eb) => ({ used: eb("used", "-", count) }))
        .where("user_id", "=", userId)
        .where("day", "=", dayOf(now))
        .execute();
    }
    return this.quota(userId, now);
  }

  async feedback(userId: string, match: string, picked: string | null, correct: string | null): Promise<void> {
    await this.db
      .insertInto("scan_feedback")
      .values({
        id: newId(),
        user_id: userId,
        match,
        picked_item_id: picked,
        correct_item_id: correct,
        created_at: nowIso(),
      })
      .execute();
  }

  /**
   * Adds a tray to the inventory as one batch, so that one undo takes it all back. The same
   * session sent again (a retry after a lost answer) adds nothing and gets the first answer.
   */
  async addSession(userId: string, body: ScanSessionBody) {
    return this.db.transaction().execute(async (trx) => {
      const earlier = await trx
        .selectFrom("scan_sessions")
        .select("answer_json")
        .where("user_id", "=", userId)
        .where("session_id", "=", body.sessionId)
        .executeTakeFirst();
      if (earlier) return JSON.parse(earlier.answer_json) as SessionAnswer;

      const itemIds = [...new Set(body.items.map((i) => i.itemId))];
      const items = await trx
        .selectFrom("items")
        .select(["id", "kind", "language", "variants"])
        .where("id", "in", itemIds)
        .execute();
      const byId = new Map(items.map((i) => [i.id, i]));
      const missing = itemIds.filter((id) => !byId.has(id));
      if (missing.length) throw notFound(`no such item: ${missing.join(", ")}`);

      // Binders and collections are not kept by this server yet: a tray meant for one goes to
      // the bulk of the collection, as it does when the binder was deleted meanwhile.
      const target: ScanTarget = { type: "bulk" };
      const purchase = body.acquisitionType === "purchase" || body.items.some((i) => i.unitCost || i.prices);
      const batchId = newId();
      const eventIds: string[] = [];
      let added = 0;
      const now = nowIso();
      for (const line of body.items) {
        const item = byId.get(line.itemId)!;
        const variant = json<string[]>(item.variants, [])[0] ?? "normal";
        // Copies with equal prices share one lot; a total split unevenly gives two lots.
        const lots = new Map<string, { quantity: number; amount: number | null; currency: string | null }>();
        if (line.prices) {
          for (const price of line.prices) {
            const key = `${price.amount}|${price.currency}`;
            const lot = lots.get(key) ?? { quantity: 0, amount: price.amount, currency: price.currency };
            lot.quantity++;
            lots.set(key, lot);
          }
        } else {
          lots.set("", {
            quantity: line.quantity,
            amount: line.unitCost?.amount ?? null,
            currency: line.unitCost?.currency ?? null,
          });
        }
        for (const lot of lots.values()) {
          const copy: CopyTable = {
            id: newId(),
            user_id: userId,
            item_id: item.id,
            variant,
            language: line.language ?? item.language,
            condition: line.condition,
            sealed_condition: item.kind === "sealed" ? "mint" : null,
            grader: null,
            grade: null,
            cert_number: null,
            acquired_how: purchase ? "purchase" : (body.acquisitionType ?? "unknown"),
            acquired_at: body.acquiredAt ?? null,
            purchase_price: lot.amount,
            purchase_currency: lot.amount === null ? null : lot.currency,
            binder_id: null,
            note: body.seller ? `Seller: ${body.seller}` : null,
            quantity: lot.quantity,
            reserved_quantity: 0,
            trade_quantity: 0,
            created_at: now,
            updated_at: now,
          };
          eventIds.push(await saveCopy(trx as Trx, userId, batchId, "add", null, copy));
          added += lot.quantity;
        }
      }
      const answer: SessionAnswer = { sessionId: body.sessionId, added, batchId, eventIds, target };
      await trx
        .insertInto("scan_sessions")
        .values({ user_id: userId, session_id: body.sessionId, answer_json: JSON.stringify(answer), created_at: now })
        .execute();
      return answer;
    });
  }
}

export interface SessionAnswer {
  sessionId: string;
  added: number;
  batchId: string;
  eventIds: string[];
  target: ScanTarget;
}

function quotaRecord(used: number, now: Date): ScanQuota {
  return {
    limit: SCAN_DAILY_LIMIT,
    used: Math.max(0, used),
    remaining: Math.max(0, SCAN_DAILY_LIMIT - used),
    resetsAt: nextMidnight(now),
  };
}

export const imageTooLarge = () => new ApiError(413, "payload_too_large", "the image is too large");
