import { SCAN_DAILY_LIMIT, type ScanQuota, type ScanSessionBody, type ScanTarget } from "@quorvel/domain";
import type { DB } from "../../db/database";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { addLot } from "../inventory/repository";
import { pickFittingCopies } from "../collections/service";
import type { Trx } from "../inventory/service";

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
      const items = await trx.selectFrom("items").select(["id", "variants"]).where("id", "in", itemIds).execute();
      const byId = new Map(items.map((i) => [i.id, i]));
      const missing = itemIds.filter((id) => !byId.has(id));
      if (missing.length) throw notFound(`no such item: ${missing.join(", ")}`);

      const target = await reachableTarget(trx, userId, body.target);
      const binderId = target.type === "binder" ? target.binderId : null;
      const purchase = body.acquisitionType === "purchase" || body.items.some((i) => i.unitCost || i.prices);
      const batchId = newId();
      const eventIds: string[] = [];
      const copyIds: string[] = [];
      let added = 0;
      for (const line of body.items) {
        const item = byId.get(line.itemId)!;
        for (const lot of lotsOf(line)) {
          const { eventId, copy } = await addLot(trx, userId, batchId, {
            itemId: item.id,
            variant: json<string[]>(item.variants, [])[0] ?? "normal",
            quantity: lot.quantity,
            language: line.language,
            condition: line.condition,
            acquiredHow: purchase ? "purchase" : (body.acquisitionType ?? "unknown"),
            acquiredAt: body.acquiredAt ?? null,
            purchasePrice: lot.amount,
            purchaseCurrency: lot.currency,
            binderId,
            note: body.seller ? `Seller: ${body.seller}` : null,
          });
          eventIds.push(eventId);
          copyIds.push(copy.id);
          added += lot.quantity;
        }
      }
      // Cards that fit the chosen collection go to it, even where another collection wants them too.
      if (target.type === "collection") await pickFittingCopies(trx, userId, target.collectionId, copyIds);
      const now = nowIso();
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

type SessionLine = ScanSessionBody["items"][number];
type Currency = NonNullable<SessionLine["unitCost"]>["currency"];

/** Copies with equal prices share one lot; a total split unevenly over the copies gives two lots. */
function lotsOf(line: SessionLine): Array<{ quantity: number; amount: number | null; currency: Currency | null }> {
  if (!line.prices) {
    const cost = line.unitCost;
    return [{ quantity: line.quantity, amount: cost?.amount ?? null, currency: cost?.currency ?? null }];
  }
  const lots = new Map<string, { quantity: number; amount: number; currency: Currency }>();
  for (const price of line.prices) {
    const key = `${price.amount}|${price.currency}`;
    const lot = lots.get(key) ?? { quantity: 0, amount: price.amount, currency: price.currency };
    lot.quantity++;
    lots.set(key, lot);
  }
  return [...lots.values()];
}

/**
 * Where a tray goes. A binder the user no longer has (or never had) leaves the cards in the
 * bulk of the collection, as the scanner promises; the answer names the target actually used.
 * A collection target picks the new copies that fit it for that collection.
 */
async function reachableTarget(trx: Trx, userId: string, target: ScanTarget): Promise<ScanTarget> {
  if (target.type === "bulk") return target;
  const place =
    target.type === "binder"
      ? await trx
          .selectFrom("binders")
          .select("id")
          .where("id", "=", target.binderId)
          .where("user_id", "=", userId)
          .executeTakeFirst()
      : await trx
          .selectFrom("collections")
          .select("id")
          .where("id", "=", target.collectionId)
          .where("user_id", "=", userId)
          .executeTakeFirst();
  return place ? target : { type: "bulk" };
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
