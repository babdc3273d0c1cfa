import type { Transaction } from "kysely";
import type { CopyTable, Database } from "../../db/schema";
import { ApiError, conflict, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";

export type Trx = Transaction<Database>;

export function copyView(c: CopyTable) {
  return {
    id: c.id,
    itemId: c.item_id,
    variant: c.variant,
    language: c.language,
    condition: c.condition,
    sealedCondition: c.sealed_condition,
    grader: c.grader,
    grade: c.grade,
    graded: c.grader !== null,
    certNumber: c.cert_number ?? null,
    acquiredHow: c.acquired_how,
    acquiredAt: c.acquired_at,
    purchasePrice: c.purchase_price,
    purchaseCurrency: c.purchase_currency,
    binderId: c.binder_id,
    note: c.note,
    quantity: c.quantity,
    reservedQuantity: c.reserved_quantity,
    tradeQuantity: c.trade_quantity,
    forTrade: c.trade_quantity > 0,
    createdAt: c.created_at,
    updatedAt: c.updated_at,
  };
}

/** The user's copy, or `not_found`; another user's copy is indistinguishable from a missing one. */
export async function ownCopy(trx: Trx, userId: string, id: string): Promise<CopyTable> {
  const copy = await trx
    .selectFrom("copies")
    .selectAll()
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!copy) throw notFound("no such copy");
  return copy;
}

export async function ownCopies(trx: Trx, userId: string, ids: string[]): Promise<CopyTable[]> {
  const unique = [...new Set(ids)];
  const rows = await trx
    .selectFrom("copies")
    .selectAll()
    .where("user_id", "=", userId)
    .where("id", "in", unique)
    .execute();
  if (rows.length !== unique.length) {
    const found = new Set(rows.map((r) => r.id));
    throw new ApiError(404, "not_found", "some copies do not exist", {
      missing: unique.filter((id) => !found.has(id)),
    });
  }
  return unique.map((id) => rows.find((r) => r.id === id)!);
}

/**
 * Every change to a copy is journalled with the row before and after, so it can be undone
 * as long as the copy has not changed again since.
 */
export async function journal(
  trx: Trx,
  userId: string,
  batchId: string,
  kind: string,
  copyId: string,
  before: CopyTable | null,
  after: CopyTable | null,
): Promise<string> {
  const id = newId();
  await trx
    .insertInto("inventory_events")
    .values({
      id,
      user_id: userId,
      batch_id: batchId,
      kind,
      copy_id: copyId,
      before_json: before && JSON.stringify(before),
      after_json: after && JSON.stringify(after),
      created_at: nowIso(),
      undone_at: null,
    })
    .execute();
  return id;
}

/** Writes a new state of a copy (null deletes it) and journals the change. */
export async function saveCopy(
  trx: Trx,
  userId: string,
  batchId: string,
  kind: string,
  before: CopyTable | null,
  after: CopyTable | null,
): Promise<string> {
  if (after && after.quantity === 0) after = null;
  if (after) {
    if (after.reserved_quantity > after.quantity)
      throw conflict("copies are reserved", { reservedQuantity: after.reserved_quantity });
    after.trade_quantity = Math.min(after.trade_quantity, after.quantity);
  }
  const copyId = (after ?? before)!.id;
  if (!after) {
    if (before && before.reserved_quantity > 0)
      throw conflict("copies are reserved", { reservedQuantity: before.reserved_quantity });
    await trx.deleteFrom("copies").where("id", "=", copyId).execute();
  } else if (!before) {
    await trx.insertInto("copies").values(after).execute();
  } else {
    const { id: _id, user_id: _user, created_at: _created, ...changes } = after;
    await trx.updateTable("copies").set(changes).where("id", "=", copyId).execute();
  }
  return journal(trx, userId, batchId, kind, copyId, before, after);
}

/**
 * Moves part of a lot to another binder (null is loose) by splitting it: the part that stays
 * keeps any reservation, so only free copies move. Both halves are journalled in one batch.
 */
export async function moveUnits(
  trx: Trx,
  userId: string,
  batchId: string,
  before: CopyTable,
  quantity: number,
  binderId: string | null,
): Promise<{ stay: CopyTable; moved: CopyTable }> {
  const now = nowIso();
  const remaining = before.quantity - quantity;
  if (remaining < before.reserved_quantity)
    throw conflict("reserved copies cannot be moved", { reservedQuantity: before.reserved_quantity });
  const stayTrade = Math.min(before.trade_quantity, remaining);
  const stay = { ...before, quantity: remaining, trade_quantity: stayTrade, updated_at: now };
  const moved: CopyTable = {
    ...before,
    id: newId(),
    quantity,
    reserved_quantity: 0,
    trade_quantity: Math.min(before.trade_quantity - stayTrade, quantity),
    binder_id: binderId,
    created_at: now,
    updated_at: now,
  };
  await saveCopy(trx, userId, batchId, "move", before, stay);
  await saveCopy(trx, userId, batchId, "move", null, moved);
  return { stay, moved };
}

const SAME_FIELDS: Array<keyof CopyTable> = [
  "item_id",
  "variant",
  "language",
  "condition",
  "sealed_condition",
  "grader",
  "grade",
  "acquired_how",
  "acquired_at",
  "purchase_price",
  "purchase_currency",
  "binder_id",
  "note",
  "quantity",
  "reserved_quantity",
  "trade_quantity",
];
const sameCopy = (a: CopyTable | null, b: CopyTable | undefined | null) =>
  (!a && !b) || (!!a && !!b && SAME_FIELDS.every((f) => a[f] === b[f]));

/** Reverts the given events newest first; refuses when any copy changed after them. */
export async function undoEvents(trx: Trx, userId: string, eventIds: string[] | { batchId: string }): Promise<number> {
  let query = trx
    .selectFrom("inventory_events")
    .selectAll()
    .where("user_id", "=", userId)
    .where("undone_at", "is", null);
  query = Array.isArray(eventIds) ? query.where("id", "in", eventIds) : query.where("batch_id", "=", eventIds.batchId);
  const events = (await query.execute()).sort(
    (a, b) => b.created_at.localeCompare(a.created_at) || b.id.localeCompare(a.id),
  );
  if (!events.length) throw notFound("nothing to undo");
  const now = nowIso();
  for (const e of events) {
    const before = e.before_json ? (JSON.parse(e.before_json) as CopyTable) : null;
    const after = e.after_json ? (JSON.parse(e.after_json) as CopyTable) : null;
    const current = await trx.selectFrom("copies").selectAll().where("id", "=", e.copy_id).executeTakeFirst();
    if (!sameCopy(after, current))
      throw conflict("the copy changed since; undo is no longer possible", { copyId: e.copy_id });
    if (!before) await trx.deleteFrom("copies").where("id", "=", e.copy_id).execute();
    else if (!current) await trx.insertInto("copies").values(before).execute();
    else {
      const { id: _id, user_id: _u, created_at: _c, ...rest } = before;
      await trx.updateTable("copies").set(rest).where("id", "=", e.copy_id).execute();
    }
    if (e.kind.startsWith("dispose:"))
      await trx
        .deleteFrom("disposals")
        .where("id", "=", e.kind.slice("dispose:".length))
        .where("user_id", "=", userId)
        .execute();
    await trx.updateTable("inventory_events").set({ undone_at: now }).where("id", "=", e.id).execute();
  }
  return events.length;
}
