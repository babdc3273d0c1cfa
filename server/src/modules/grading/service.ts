import type { z } from "zod";
import {
  type Currency,
  GRADING_COMPANIES,
  GRADING_SUBMISSION_STATUSES,
  type gradingResultBody,
  type gradingSubmissionBody,
  type gradingSubmissionPatch,
  gradedValue,
  isVintage,
  toMinor,
} from "@quorvel/domain";
import type { DB } from "../../db/database";
import type { GradingSubmissionTable } from "../../db/schema";
import { conflict, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { InventoryRepository } from "../inventory/repository";
import { ownCopy, saveCopy, type Trx } from "../inventory/service";
import { convertAmount, unitValueMinor } from "../portfolio/ledger";
import { ratesByDay, userCurrency } from "../portfolio/market";
import { fromMinor } from "@quorvel/domain";

// A submission holds one copy of a raw lot at the grader: the copy stays in the lot but is
// reserved, so it cannot be sold or offered meanwhile. The result adds the graded copy
// through the inventory's add path and takes the raw one out; a refusal frees it again.

type Result = {
  grade: number | null;
  subgrades: Record<string, number> | null;
  certNumber: string | null;
  refused: string | null;
  gradedCopyId: string | null;
};

const STATUS_ORDER = GRADING_SUBMISSION_STATUSES;
const today = () => new Date().toISOString().slice(0, 10);
/** Grades shown as market data for each grader. */
const MARKET_GRADES = [10, 9.5, 9, 8, 7];

export class GradingService {
  private readonly inventory: InventoryRepository;

  constructor(private readonly db: DB) {
    this.inventory = new InventoryRepository(db);
  }

  private async own(db: DB | Trx, userId: string, id: string) {
    const row = await db
      .selectFrom("grading_submissions")
      .selectAll()
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!row) throw notFound("no such submission");
    return row;
  }

  private async views(rows: GradingSubmissionTable[]) {
    const ids = [...new Set(rows.map((r) => r.item_id))];
    const items = ids.length
      ? await this.db
          .selectFrom("items")
          .innerJoin("sets", "sets.id", "items.set_id")
          .select(["items.id", "items.name", "sets.name as set_name"])
          .where("items.id", "in", ids)
          .execute()
      : [];
    const byId = new Map(items.map((i) => [i.id, i]));
    return rows.map((r) => ({
      id: r.id,
      copyId: r.copy_id,
      itemId: r.item_id,
      name: byId.get(r.item_id)?.name ?? r.item_id,
      setName: byId.get(r.item_id)?.set_name ?? "",
      variant: r.variant,
      company: r.company as (typeof GRADING_COMPANIES)[number],
      status: r.status as (typeof STATUS_ORDER)[number],
      sentAt: r.sent_at,
      serviceLevel: r.service_level,
      cost: r.cost,
      currency: r.currency,
      tracking: r.tracking,
      note: r.note,
      result: json<Result | null>(r.result_json, null) as never,
      createdAt: r.created_at,
      updatedAt: r.updated_at,
    }));
  }

  async list(userId: string) {
    const rows = await this.db
      .selectFrom("grading_submissions")
      .selectAll()
      .where("user_id", "=", userId)
      .orderBy("created_at", "desc")
      .execute();
    return { items: await this.views(rows) };
  }

  private async one(userId: string, id: string) {
    return (await this.views([await this.own(this.db, userId, id)]))[0]!;
  }

  async create(userId: string, body: z.infer<typeof gradingSubmissionBody>) {
    const id = newId();
    await this.db.transaction().execute(async (trx) => {
      const copy = await ownCopy(trx, userId, body.copyId);
      const item = await trx
        .selectFrom("items")
        .select("kind")
        .where("id", "=", copy.item_id)
        .executeTakeFirstOrThrow();
      if (item.kind !== "card") throw conflict("only cards can be graded");
      if (copy.grader !== null) throw conflict("this copy is graded already");
      if (copy.quantity - copy.reserved_quantity < 1) throw conflict("no free copy of this lot");
      const now = nowIso();
      await saveCopy(trx, userId, newId(), "grading", copy, {
        ...copy,
        reserved_quantity: copy.reserved_quantity + 1,
        updated_at: now,
      });
      await trx
        .insertInto("grading_submissions")
        .values({
          id,
          user_id: userId,
          copy_id: copy.id,
          item_id: copy.item_id,
          variant: copy.variant,
          company: body.company,
          status: "sent",
          sent_at: body.sentAt ?? today(),
          service_level: body.serviceLevel || null,
          cost: body.cost ?? null,
          currency: body.cost != null ? (body.currency ?? "PHP") : null,
          tracking: body.tracking || null,
          note: body.note || null,
          result_json: null,
          created_at: now,
          updated_at: now,
        })
        .execute();
    });
    return this.one(userId, id);
  }

  async patch(userId: string, id: string, body: z.infer<typeof gradingSubmissionPatch>) {
    const row = await this.own(this.db, userId, id);
    if (row.result_json) throw conflict("the submission is closed");
    // A submission only moves forward: a card back from the grader was not sent again.
    if (body.status && STATUS_ORDER.indexOf(body.status) < STATUS_ORDER.indexOf(row.status as "sent"))
      throw conflict("a submission cannot go back to an earlier state", { status: row.status });
    await this.db
      .updateTable("grading_submissions")
      .set({
        ...(body.status ? { status: body.status } : {}),
        ...(body.serviceLevel !== undefined ? { service_level: body.serviceLevel || null } : {}),
        ...(body.tracking !== undefined ? { tracking: body.tracking || null } : {}),
        ...(body.note !== undefined ? { note: body.note || null } : {}),
        updated_at: nowIso(),
      })
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .execute();
    return this.one(userId, id);
  }

  /**
   * Records what came back, once. A grade turns the held copy into a graded copy that keeps
   * its acquisition and carries the raw copy's cost plus the grading fee.
   */
  async result(userId: string, id: string, body: z.infer<typeof gradingResultBody>) {
    await this.db.transaction().execute(async (trx) => {
      const row = await this.own(trx, userId, id);
      if (row.result_json) throw conflict("the result is recorded already");
      const copy = await ownCopy(trx, userId, row.copy_id);
      const now = nowIso();
      let result: Result;
      if ("refused" in body) {
        await saveCopy(trx, userId, newId(), "grading", copy, {
          ...copy,
          reserved_quantity: Math.max(0, copy.reserved_quantity - 1),
          updated_at: now,
        });
        result = { grade: null, subgrades: null, certNumber: null, refused: body.refused, gradedCopyId: null };
      } else {
        const price = await this.gradedCost(trx, copy, row);
        const graded = await this.inventory.add(trx, userId, {
          itemId: copy.item_id,
          variant: copy.variant,
          quantity: 1,
          language: copy.language as "en",
          condition: copy.condition as "NM",
          grader: row.company as "PSA",
          grade: body.grade,
          certNumber: body.certNumber ?? null,
          acquiredHow: copy.acquired_how as "purchase",
          acquiredAt: copy.acquired_at,
          purchasePrice: price?.amount ?? null,
          purchaseCurrency: (price?.currency ?? null) as Currency | null,
          binderId: copy.binder_id,
        });
        await saveCopy(trx, userId, newId(), "grading", copy, {
          ...copy,
          quantity: copy.quantity - 1,
          reserved_quantity: Math.max(0, copy.reserved_quantity - 1),
          updated_at: now,
        });
        result = {
          grade: body.grade,
          subgrades: body.subgrades ?? null,
          certNumber: body.certNumber ?? null,
          refused: null,
          gradedCopyId: graded.copy.id,
        };
      }
      await trx
        .updateTable("grading_submissions")
        .set({ status: "shipped_back", result_json: JSON.stringify(result), updated_at: now })
        .where("id", "=", id)
        .execute();
    });
    return this.one(userId, id);
  }

  /** The raw copy's price plus the fee, in the copy's currency (the fee's when the copy has none). */
  private async gradedCost(
    trx: Trx,
    copy: { purchase_price: number | null; purchase_currency: string | null },
    row: GradingSubmissionTable,
  ): Promise<{ amount: number; currency: string } | null> {
    const fee = row.cost !== null && row.currency ? { amount: row.cost, currency: row.currency } : null;
    const raw =
      copy.purchase_price !== null && copy.purchase_currency
        ? { amount: copy.purchase_price, currency: copy.purchase_currency }
        : null;
    if (!fee) return raw;
    if (!raw) return fee;
    const rates = await ratesByDay(trx, [raw.currency, fee.currency], row.sent_at);
    const feeMinor = convertAmount(fee.amount, fee.currency, raw.currency, rates(row.sent_at));
    if (feeMinor === null) return raw;
    return { amount: fromMinor(toMinor(raw.amount, raw.currency) + feeMinor, raw.currency), currency: raw.currency };
  }

  /** What graded copies of the item are worth by grader and grade, from its price and the grading factors. */
  async market(userId: string, itemId: string) {
    const item = await this.db
      .selectFrom("items")
      .select(["id", "usd", "eur", "release_date", "kind"])
      .where("id", "=", itemId)
      .executeTakeFirst();
    if (item?.kind !== "card") throw notFound("no such card");
    const { currency, perUsd } = await userCurrency(this.db, userId);
    const raw = unitValueMinor({ usd: item.usd, eur: item.eur }, 1, currency, perUsd);
    const vintage = isVintage(item.release_date);
    return {
      itemId,
      currency,
      rawMinor: raw,
      grades:
        raw === null
          ? []
          : GRADING_COMPANIES.filter((c) => c !== "other").flatMap((company) =>
              MARKET_GRADES.map((g) => ({
                company,
                grade: g,
                valueMinor: Math.round(raw * gradedValue(company, g, vintage)),
              })),
            ),
    };
  }
}
