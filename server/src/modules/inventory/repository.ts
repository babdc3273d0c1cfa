import { sql } from "kysely";
import type { z } from "zod";
import type { DB } from "../../db/database";
import type { CopyTable, DisposalTable } from "../../db/schema";
import { likeContains } from "../../db/like";
import { olderThan } from "../../db/keyset";
import { ApiError, conflict, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, isOffset, isTimeCursor, json, newId, nowIso } from "../../http/util";
import { readSettings } from "../me/service";
import { itemView } from "../catalog/views";
import { normalizeName } from "../catalog/text";
import { latestRates } from "../meta/service";
import { VALUED_LOT_COLUMNS, valueAgainstCost } from "./value";
import { copyView, moveUnits, ownCopies, ownCopy, saveCopy, undoEvents, type Trx } from "./service";
import { checkCopyBinder } from "../binders/repository";
import { autoAssign, placeAssigned } from "../binders/sync";
import type {
  AddCopyBody,
  disposeCopyBody,
  editCopyBody,
  InventoryFacets,
  ItemKind,
  moveCopyBody,
  tradeFlagBody,
} from "@quorvel/domain";

/** Filters of "My cards", shared by the card list, the facets and bulk selection. */
export interface OwnedFilter {
  q?: string;
  set?: string;
  rarity?: string;
  variant?: string;
  condition?: string;
  lang?: string;
  graded?: boolean;
  grader?: string;
  trade?: boolean;
  binder?: string;
  kind?: ItemKind;
  item?: string;
}
export type CardSort = "added" | "name" | "value" | "set" | "quantity";
type EditPatch = z.infer<typeof editCopyBody>;

// Copies joined with their catalogue items, narrowed by the owned-cards filter.
function owned(db: DB, userId: string, f: OwnedFilter) {
  let q = db.selectFrom("copies").innerJoin("items", "items.id", "copies.item_id").where("copies.user_id", "=", userId);
  if (f.q) q = q.where(likeContains("items.name_norm", normalizeName(f.q)));
  if (f.set) q = q.where("items.set_id", "=", f.set);
  if (f.rarity) q = q.where("items.rarity", "=", f.rarity);
  if (f.kind) q = q.where("items.kind", "=", f.kind);
  if (f.item) q = q.where("copies.item_id", "=", f.item);
  if (f.variant) q = q.where("copies.variant", "=", f.variant);
  if (f.condition) q = q.where("copies.condition", "=", f.condition);
  if (f.lang) q = q.where("copies.language", "=", f.lang);
  if (f.graded !== undefined) q = q.where("copies.grader", f.graded ? "is not" : "is", null);
  if (f.grader) q = q.where("copies.grader", "=", f.grader);
  if (f.trade !== undefined) q = q.where("copies.trade_quantity", f.trade ? ">" : "=", 0);
  if (f.binder) q = q.where("copies.binder_id", "=", f.binder);
  return q;
}

/**
 * A grade or a certificate number belongs to a grader: without one it would describe nothing,
 * so it is refused rather than quietly dropped.
 */
function checkGrading(c: Pick<CopyTable, "grader" | "grade" | "cert_number">): void {
  const orphan = [c.grade !== null ? "grade" : null, c.cert_number !== null ? "certNumber" : null].filter(
    (path) => path !== null,
  );
  if (c.grader === null && orphan.length) {
    throw new ApiError(400, "validation_failed", "a grade or certificate needs a grader", {
      issues: orphan.map((path) => ({ path, message: "needs a grader" })),
    });
  }
}

/**
 * A copy with the fields of an edit applied; a field sent as null clears its column. Clearing
 * the grader clears the grade and certificate with it, unless the same edit sets them again.
 */
export function applyEdit(c: CopyTable, patch: EditPatch): CopyTable {
  const next: CopyTable = { ...c, cert_number: c.cert_number ?? null };
  if (patch.grader === null) {
    next.grade = null;
    next.cert_number = null;
  }
  if (patch.variant !== undefined) next.variant = patch.variant;
  if (patch.language !== undefined) next.language = patch.language;
  if (patch.condition !== undefined) next.condition = patch.condition;
  if ("sealedCondition" in patch) next.sealed_condition = patch.sealedCondition ?? null;
  if ("grader" in patch) next.grader = patch.grader ?? null;
  if ("grade" in patch) next.grade = patch.grade ?? null;
  if ("certNumber" in patch) next.cert_number = patch.certNumber ?? null;
  if (patch.acquiredHow !== undefined) next.acquired_how = patch.acquiredHow;
  if ("acquiredAt" in patch) next.acquired_at = patch.acquiredAt ?? null;
  if ("purchasePrice" in patch) next.purchase_price = patch.purchasePrice ?? null;
  if ("purchaseCurrency" in patch) next.purchase_currency = patch.purchaseCurrency ?? null;
  if ("binderId" in patch) next.binder_id = patch.binderId ?? null;
  if ("note" in patch) next.note = patch.note ?? null;
  checkGrading(next);
  return next;
}

/**
 * The one way a new lot enters the collection, whether typed in, scanned or imported: the
 * variant, binder and grading are checked, and a lot without a binder goes where the user's
 * binders want it. The change joins the caller's batch, so one undo takes back a whole tray.
 */
export async function addLot(trx: Trx, userId: string, batchId: string, body: AddCopyBody) {
  const item = await trx
    .selectFrom("items")
    .select(["id", "kind", "language", "variants"])
    .where("id", "=", body.itemId)
    .executeTakeFirst();
  if (!item) throw notFound("no such item");
  const variants = json<string[]>(item.variants, []);
  if (!variants.includes(body.variant)) {
    throw new ApiError(400, "validation_failed", "this item has no such variant", {
      issues: [{ path: "variant", message: `one of ${variants.join(", ")}` }],
    });
  }
  await checkCopyBinder(trx, userId, body.binderId);
  const settings = await readSettings(trx, userId, "settings");
  const defaultCondition = typeof settings.defaultCondition === "string" ? settings.defaultCondition : "NM";
  const now = nowIso();
  const copy: CopyTable = {
    id: newId(),
    user_id: userId,
    item_id: item.id,
    variant: body.variant,
    language: body.language ?? item.language,
    condition: body.condition ?? defaultCondition,
    sealed_condition: item.kind === "sealed" ? (body.sealedCondition ?? "mint") : null,
    grader: body.grader ?? null,
    grade: body.grade ?? null,
    cert_number: body.certNumber ?? null,
    acquired_how: body.acquiredHow ?? "unknown",
    acquired_at: body.acquiredAt ?? null,
    purchase_price: body.purchasePrice ?? null,
    purchase_currency: body.purchasePrice != null ? (body.purchaseCurrency ?? "PHP") : null,
    binder_id: body.binderId ?? null,
    note: body.note ?? null,
    quantity: body.quantity,
    reserved_quantity: 0,
    trade_quantity: 0,
    created_at: now,
    updated_at: now,
  };
  checkGrading(copy);
  if (!copy.binder_id) copy.binder_id = await autoAssign(trx, userId, copy);
  const eventId = await saveCopy(trx, userId, batchId, "add", null, copy);
  if (copy.binder_id && !body.binderId) await placeAssigned(trx, userId, copy.binder_id, copy.id);
  return { copy: copyView(copy), eventId };
}

/** The user's copies and their journal. Every query is bound to the user; every change is one transaction. */
export class InventoryRepository {
  constructor(private readonly db: DB) {}

  async copies(userId: string, q: OwnedFilter & { cursor?: string; limit: number }) {
    const after = decodeCursor(q.cursor, isTimeCursor);
    let query = owned(this.db, userId, q).selectAll("copies");
    if (after) query = query.where(olderThan("copies.created_at", "copies.id", after));
    const rows = await query
      .orderBy("copies.created_at", "desc")
      .orderBy("copies.id", "desc")
      .limit(q.limit + 1)
      .execute();
    const last = rows.length > q.limit ? rows[q.limit - 1] : null;
    return {
      items: rows.slice(0, q.limit).map(copyView),
      nextCursor: last ? encodeCursor({ t: last.created_at, id: last.id }) : null,
    };
  }

  /** Adds a lot inside the caller's transaction (the idempotent request's). */
  async add(trx: Trx, userId: string, body: AddCopyBody) {
    const batchId = newId();
    return { ...(await addLot(trx, userId, batchId, body)), batchId };
  }

  /** Changes one lot through `edit` (null deletes it) and journals the change. */
  change(
    userId: string,
    id: string,
    kind: string,
    edit: (c: CopyTable, trx: Trx) => CopyTable | null | Promise<CopyTable | null>,
  ) {
    return this.db.transaction().execute(async (trx) => {
      const before = await ownCopy(trx, userId, id);
      const after = await edit({ ...before }, trx);
      const batchId = newId();
      const eventId = await saveCopy(trx, userId, batchId, kind, before, after && { ...after, updated_at: nowIso() });
      return { ...(await currentCopy(trx, id)), eventId, batchId };
    });
  }

  edit(userId: string, id: string, patch: EditPatch) {
    return this.change(userId, id, "edit", async (c, trx) => {
      await checkCopyBinder(trx, userId, patch.binderId);
      if (patch.variant && patch.variant !== c.variant) {
        const item = await trx
          .selectFrom("items")
          .select("variants")
          .where("id", "=", c.item_id)
          .executeTakeFirstOrThrow();
        if (!json<string[]>(item.variants, []).includes(patch.variant))
          throw new ApiError(400, "validation_failed", "this item has no such variant", {
            issues: [{ path: "variant", message: "unknown variant" }],
          });
      }
      return applyEdit(c, patch);
    });
  }

  setTrade(userId: string, id: string, body: z.infer<typeof tradeFlagBody>) {
    return this.change(userId, id, "trade", (c) => {
      if (body.quantity !== undefined && body.quantity > c.quantity)
        throw conflict("not that many copies", { quantity: c.quantity });
      return { ...c, trade_quantity: body.forTrade ? (body.quantity ?? c.quantity) : 0 };
    });
  }

  /** Adds or removes copies of a lot inside the caller's transaction (the idempotent request's). */
  async adjust(trx: Trx, userId: string, id: string, delta: number) {
    const before = await ownCopy(trx, userId, id);
    const quantity = before.quantity + delta;
    if (quantity < before.reserved_quantity) {
      throw conflict("not enough copies left", {
        quantity: before.quantity,
        reservedQuantity: before.reserved_quantity,
      });
    }
    const batchId = newId();
    const eventId = await saveCopy(trx, userId, batchId, "adjust", before, {
      ...before,
      quantity,
      updated_at: nowIso(),
    });
    return { ...(await currentCopy(trx, id)), eventId, batchId };
  }

  move(userId: string, id: string, body: z.infer<typeof moveCopyBody>) {
    return this.db.transaction().execute(async (trx) => {
      const before = await ownCopy(trx, userId, id);
      await checkCopyBinder(trx, userId, body.binderId);
      const batchId = newId();
      const now = nowIso();
      if (!body.quantity || body.quantity >= before.quantity) {
        if (body.quantity && body.quantity > before.quantity)
          throw conflict("not that many copies", { quantity: before.quantity });
        const eventId = await saveCopy(trx, userId, batchId, "move", before, {
          ...before,
          binder_id: body.binderId,
          updated_at: now,
        });
        return {
          copy: copyView({ ...before, binder_id: body.binderId, updated_at: now }),
          moved: null,
          eventId,
          batchId,
        };
      }
      const { stay, moved } = await moveUnits(trx, userId, batchId, before, body.quantity, body.binderId);
      return { copy: copyView(stay), moved: copyView(moved), batchId };
    });
  }

  dispose(userId: string, id: string, body: z.infer<typeof disposeCopyBody>) {
    return this.db.transaction().execute((trx) => this.disposeIn(trx, userId, id, body));
  }

  /** Records copies leaving a lot inside the caller's transaction (a sale, or a sealed product opened). */
  async disposeIn(trx: Trx, userId: string, id: string, body: z.infer<typeof disposeCopyBody>) {
    const before = await ownCopy(trx, userId, id);
    if (body.quantity > before.quantity - before.reserved_quantity) {
      throw conflict("not enough free copies", {
        quantity: before.quantity,
        reservedQuantity: before.reserved_quantity,
      });
    }
    const disposalId = newId();
    const now = nowIso();
    // A pending disposal (sold but not yet handed over) reserves the copies until completed.
    const after = body.pending
      ? { ...before, reserved_quantity: before.reserved_quantity + body.quantity, updated_at: now }
      : { ...before, quantity: before.quantity - body.quantity, updated_at: now };
    const disposal = {
      id: disposalId,
      user_id: userId,
      copy_id: before.id,
      item_id: before.item_id,
      variant: before.variant,
      kind: body.kind,
      quantity: body.quantity,
      price: body.price ?? null,
      currency: body.price != null ? (body.currency ?? "PHP") : null,
      at: body.at ?? now.slice(0, 10),
      note: body.note ?? null,
      status: body.pending ? "pending" : "completed",
      copy_snapshot: JSON.stringify(before),
      created_at: now,
      completed_at: body.pending ? null : now,
    };
    await trx.insertInto("disposals").values(disposal).execute();
    const batchId = newId();
    const eventId = await saveCopy(trx, userId, batchId, `dispose:${disposalId}`, before, after);
    return { disposal: disposalView(disposal), copy: (await currentCopy(trx, id)).copy, eventId, batchId };
  }

  async editDisposal(
    userId: string,
    id: string,
    patch: { price?: number | null; currency?: string | null; note?: string | null; at?: string },
  ) {
    const row = await ownDisposal(this.db, userId, id);
    const next = { ...row, ...Object.fromEntries(Object.entries(patch).filter(([, v]) => v !== undefined)) };
    await this.db
      .updateTable("disposals")
      .set({ price: next.price, currency: next.currency, note: next.note, at: next.at })
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .execute();
    return disposalView(next);
  }

  completeDisposal(userId: string, id: string) {
    return this.db.transaction().execute(async (trx) => {
      const row = await ownDisposal(trx, userId, id);
      if (row.status !== "pending") throw conflict("the disposal is already completed");
      const before = await ownCopy(trx, userId, row.copy_id);
      const now = nowIso();
      await saveCopy(trx, userId, newId(), "complete", before, {
        ...before,
        quantity: before.quantity - row.quantity,
        reserved_quantity: before.reserved_quantity - row.quantity,
        updated_at: now,
      });
      await trx.updateTable("disposals").set({ status: "completed", completed_at: now }).where("id", "=", id).execute();
      return disposalView({ ...row, status: "completed", completed_at: now });
    });
  }

  async lots(userId: string, itemId: string) {
    const rows = await this.db
      .selectFrom("copies")
      .selectAll()
      .where("user_id", "=", userId)
      .where("item_id", "=", itemId)
      .orderBy("created_at", "desc")
      .orderBy("id", "desc")
      .execute();
    const item = await this.db
      .selectFrom("items")
      .select(["usd", "variants", "rarity", "release_date"])
      .where("id", "=", itemId)
      .executeTakeFirst();
    const { perUsd } = await latestRates(this.db);
    return {
      itemId,
      items: rows.map((r) => ({
        ...copyView(r),
        ...(item ? valueAgainstCost([{ ...r, ...item }], perUsd) : {}),
      })),
      quantity: rows.reduce((n, r) => n + r.quantity, 0),
      reservedQuantity: rows.reduce((n, r) => n + r.reserved_quantity, 0),
    };
  }

  async cards(userId: string, q: OwnedFilter & { sort: CardSort; cursor?: string; limit: number }) {
    const { db } = this;
    const offset = decodeCursor(q.cursor, isOffset)?.o ?? 0;
    const quantity = sql<number>`sum(copies.quantity)`;
    let query = owned(db, userId, q)
      .selectAll("items")
      .select([
        quantity.as("owned_quantity"),
        sql<number>`sum(copies.trade_quantity)`.as("owned_trade"),
        sql<number>`sum(case when copies.grader is null then 0 else copies.quantity end)`.as("owned_graded"),
        sql<number>`count(copies.id)`.as("lots"),
        sql<string>`max(copies.created_at)`.as("last_added_at"),
      ])
      // Grouped by the item's key, so that PostgreSQL too accepts the item's other columns.
      .groupBy("items.id");
    switch (q.sort) {
      case "added":
        query = query.orderBy("last_added_at", "desc");
        break;
      case "name":
        query = query.orderBy("items.name_norm");
        break;
      case "value":
        query = query.orderBy(sql`coalesce(items.usd, 0) * sum(copies.quantity)`, "desc");
        break;
      case "set":
        query = query.orderBy("items.release_date", "desc").orderBy("items.set_id").orderBy("items.sort_number");
        break;
      case "quantity":
        query = query.orderBy("owned_quantity", "desc");
        break;
    }
    const rows = await query
      .orderBy("items.id")
      .limit(q.limit + 1)
      .offset(offset)
      .execute();
    const page = rows.slice(0, q.limit);
    const itemIds = page.map((r) => r.id);
    const lotRows = itemIds.length
      ? await db
          .selectFrom("copies")
          .select([
            "item_id",
            "variant",
            "condition",
            "sealed_condition",
            "grader",
            "grade",
            "quantity",
            "purchase_price",
            "purchase_currency",
          ])
          .where("user_id", "=", userId)
          .where("item_id", "in", itemIds)
          .orderBy("variant")
          .execute()
      : [];
    const { perUsd } = itemIds.length ? await latestRates(db) : { perUsd: {} };
    const setIds = [...new Set(rows.map((r) => r.set_id))];
    const sets = setIds.length
      ? await db.selectFrom("sets").select(["id", "name"]).where("id", "in", setIds).execute()
      : [];
    const setName = new Map(sets.map((s) => [s.id, s.name]));
    // Each card's lots, found once rather than by scanning every lot for every card.
    const lotsOf = new Map<string, typeof lotRows>();
    for (const l of lotRows) {
      const lots = lotsOf.get(l.item_id);
      if (lots) lots.push(l);
      else lotsOf.set(l.item_id, [l]);
    }
    return {
      items: page.map((r) => {
        const lots = lotsOf.get(r.id) ?? [];
        const priced = { usd: r.usd, variants: r.variants, rarity: r.rarity, release_date: r.release_date };
        return {
          item: itemView(r, setName.get(r.set_id) ?? r.set_id),
          quantity: Number(r.owned_quantity),
          tradeQuantity: Number(r.owned_trade),
          gradedQuantity: Number(r.owned_graded),
          lots: Number(r.lots),
          variants: [...new Set(lots.map((v) => v.variant))],
          ...valueAgainstCost(
            lots.map((l) => ({ ...l, ...priced })),
            perUsd,
          ),
          lastAddedAt: r.last_added_at,
        };
      }),
      nextCursor: rows.length > q.limit ? encodeCursor({ o: offset + q.limit }) : null,
    };
  }

  async facets(userId: string, f: OwnedFilter): Promise<InventoryFacets> {
    const { db } = this;
    const group = async (
      column:
        | "items.set_id"
        | "items.rarity"
        | "copies.condition"
        | "copies.language"
        | "copies.variant"
        | "copies.grader",
    ) => {
      const rows = await owned(db, userId, f)
        .select([sql<string>`${sql.ref(column)}`.as("value"), sql<number>`sum(copies.quantity)`.as("count")])
        .where(column, "is not", null)
        .groupBy(column)
        .orderBy("count", "desc")
        .execute();
      return rows.map((r) => ({ value: r.value, count: Number(r.count) }));
    };
    const totals = await owned(db, userId, f)
      .select([
        sql<number>`coalesce(sum(copies.quantity), 0)`.as("copies"),
        sql<number>`count(distinct copies.item_id)`.as("items"),
        sql<number>`coalesce(sum(copies.trade_quantity), 0)`.as("trade"),
      ])
      .executeTakeFirstOrThrow();
    // Values depend on each lot's printing, condition and grade, so they are summed here.
    const valued = await owned(db, userId, f)
      .select([...VALUED_LOT_COLUMNS])
      .execute();
    const worth = valueAgainstCost(valued, (await latestRates(db)).perUsd);
    const sets = await group("items.set_id");
    const names = sets.length
      ? await db
          .selectFrom("sets")
          .select(["id", "name"])
          .where(
            "id",
            "in",
            sets.map((s) => s.value),
          )
          .execute()
      : [];
    return {
      totals: {
        copies: Number(totals.copies),
        items: Number(totals.items),
        valueUsd: worth.valueUsd ?? 0,
        costUsd: worth.costUsd,
        gainUsd: worth.gainUsd,
        forTrade: Number(totals.trade),
      },
      sets: sets.map((s) => ({ ...s, name: names.find((n) => n.id === s.value)?.name ?? s.value })),
      rarities: await group("items.rarity"),
      conditions: await group("copies.condition"),
      languages: await group("copies.language"),
      variants: await group("copies.variant"),
      graders: await group("copies.grader"),
    };
  }

  async select(userId: string, f: OwnedFilter): Promise<string[]> {
    const rows = await owned(this.db, userId, f)
      .select("copies.id")
      .orderBy("copies.created_at", "desc")
      .limit(5000)
      .execute();
    return rows.map((r) => r.id);
  }

  /** A bulk action: all copies must be the user's, and they change together or not at all. */
  bulk(userId: string, ids: string[], kind: string, edit: (c: CopyTable) => CopyTable | null) {
    return this.db.transaction().execute(async (trx) => {
      const copies = await ownCopies(trx, userId, ids);
      const batchId = newId();
      const now = nowIso();
      for (const c of copies) {
        const after = edit({ ...c });
        await saveCopy(trx, userId, batchId, kind, c, after && { ...after, updated_at: now });
      }
      return { batchId, count: copies.length };
    });
  }

  undo(userId: string, events: string[] | { batchId: string }): Promise<number> {
    return this.db.transaction().execute((trx) => undoEvents(trx, userId, events));
  }
}

/** The user's disposal, or `not_found`. */
async function ownDisposal(db: DB, userId: string, id: string): Promise<DisposalTable> {
  const row = await db
    .selectFrom("disposals")
    .selectAll()
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row) throw notFound();
  return row;
}

/** The lot as it is after a change, or that it is gone. */
async function currentCopy(trx: Trx, id: string) {
  const row = await trx.selectFrom("copies").selectAll().where("id", "=", id).executeTakeFirst();
  return { copy: row ? copyView(row) : null, deleted: !row };
}

function disposalView(d: Omit<DisposalTable, "user_id" | "copy_snapshot">) {
  return {
    id: d.id,
    copyId: d.copy_id,
    itemId: d.item_id,
    variant: d.variant,
    kind: d.kind,
    quantity: d.quantity,
    price: d.price,
    currency: d.currency,
    at: d.at,
    note: d.note,
    status: d.status,
    createdAt: d.created_at,
    completedAt: d.completed_at,
  };
}

/** The version of the user's collection: it moves with every change to any of the user's copies. */
export async function collectionVersion(db: DB, userId: string): Promise<number> {
  const row = await db
    .selectFrom("collection_versions")
    .select("version")
    .where("user_id", "=", userId)
    .executeTakeFirst();
  return row?.version ?? 0;
}
