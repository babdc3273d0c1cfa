import type { FastifyInstance } from "fastify";
import { z } from "zod";
import { sql } from "kysely";
import type { AppContext } from "../../context";
import type { CopyTable } from "../../db/schema";
import { ApiError, conflict, notFound } from "../../http/errors";
import { decodeCursor, encodeCursor, isOffset, json, newId, nowIso, parse } from "../../http/util";
import { requireUser } from "../../auth/session";
import { readSettings } from "../me/service";
import { itemView } from "../catalog/views";
import { idempotent } from "./idempotency";
import { likeContains } from "../../db/like";
import { normalizeName } from "../catalog/text";
import { copyView, ownCopies, ownCopy, saveCopy, undoEvents, type Trx } from "./service";
import {
  addCopyBody,
  adjustCopyBody,
  bulkBody,
  bulkEditBody,
  bulkMoveBody,
  bulkTradeBody,
  bulkUndoBody,
  cardCondition,
  cardLanguage,
  disposeCopyBody,
  editCopyBody,
  gradingCompany,
  moveCopyBody,
  paging,
  tradeFlagBody,
} from "@quorvel/domain";

const booleanQuery = z.enum(["true", "false", "1", "0"]).transform((v) => v === "true" || v === "1");

/** Filters of "My cards", shared by the card list, the facets and bulk selection. */
const ownedFilter = z.object({
  q: z.string().trim().max(100).optional(),
  set: z.string().max(64).optional(),
  rarity: z.string().max(80).optional(),
  variant: z.string().max(80).optional(),
  condition: cardCondition.optional(),
  lang: cardLanguage.optional(),
  graded: booleanQuery.optional(),
  grader: gradingCompany.optional(),
  trade: booleanQuery.optional(),
  binder: z.string().max(64).optional(),
  kind: z.enum(["card", "sealed"]).optional(),
  item: z.string().max(80).optional(),
});
type OwnedFilter = z.infer<typeof ownedFilter>;
const CARD_SORTS = ["added", "name", "value", "set", "quantity"] as const;
const cardsQuery = ownedFilter.extend({ sort: z.enum(CARD_SORTS).default("added") }).extend(paging.shape);
const copiesQuery = ownedFilter.extend(paging.shape);
const isCopyCursor = (v: unknown): v is { t: string; id: string } =>
  typeof v === "object" &&
  v !== null &&
  typeof (v as { t: unknown }).t === "string" &&
  typeof (v as { id: unknown }).id === "string";

export function inventoryRoutes(app: FastifyInstance, ctx: AppContext): void {
  const { db } = ctx;

  // Copies joined with their catalogue items, narrowed by the owned-cards filter.
  const owned = (userId: string, f: OwnedFilter) => {
    let q = db
      .selectFrom("copies")
      .innerJoin("items", "items.id", "copies.item_id")
      .where("copies.user_id", "=", userId);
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
  };

  app.get("/v1/inventory/copies", async (request) => {
    const user = requireUser(request);
    const q = parse(copiesQuery, request.query);
    const after = decodeCursor(q.cursor, isCopyCursor);
    let query = owned(user.id, q).selectAll("copies");
    if (after) {
      query = query.where((eb) =>
        eb.or([
          eb("copies.created_at", "<", after.t),
          eb.and([eb("copies.created_at", "=", after.t), eb("copies.id", "<", after.id)]),
        ]),
      );
    }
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
  });

  app.post("/v1/inventory/copies", async (request, reply) => {
    const user = requireUser(request);
    const body = parse(addCopyBody, request.body);
    return idempotent(db, request, reply, user.id, "copies.add", async (trx) => {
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
      const settings = await readSettings(trx as never, user.id, "settings");
      const now = nowIso();
      const copy: CopyTable = {
        id: newId(),
        user_id: user.id,
        item_id: item.id,
        variant: body.variant,
        language: body.language ?? item.language,
        condition: body.condition ?? (settings.defaultCondition as string) ?? "NM",
        sealed_condition: item.kind === "sealed" ? (body.sealedCondition ?? "mint") : null,
        grader: body.grader ?? null,
        grade: body.grader ? (body.grade ?? null) : null,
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
      const batchId = newId();
      const eventId = await saveCopy(trx, user.id, batchId, "add", null, copy);
      return { status: 201, body: { copy: copyView(copy), eventId, batchId } };
    });
  });

  const change = async (
    userId: string,
    id: string,
    kind: string,
    edit: (c: CopyTable, trx: Trx) => CopyTable | null | Promise<CopyTable | null>,
  ) =>
    db.transaction().execute(async (trx) => {
      const before = await ownCopy(trx, userId, id);
      const after = await edit({ ...before }, trx);
      const batchId = newId();
      const eventId = await saveCopy(trx, userId, batchId, kind, before, after && { ...after, updated_at: nowIso() });
      const now = await trx.selectFrom("copies").selectAll().where("id", "=", id).executeTakeFirst();
      return { copy: now ? copyView(now) : null, deleted: !now, eventId, batchId };
    });

  const applyEdit = (c: CopyTable, patch: z.infer<typeof editCopyBody>): CopyTable => {
    const map: Record<string, keyof CopyTable> = {
      variant: "variant",
      language: "language",
      condition: "condition",
      sealedCondition: "sealed_condition",
      grader: "grader",
      grade: "grade",
      acquiredHow: "acquired_how",
      acquiredAt: "acquired_at",
      purchasePrice: "purchase_price",
      purchaseCurrency: "purchase_currency",
      binderId: "binder_id",
      note: "note",
    };
    const next = { ...c } as Record<string, unknown>;
    for (const [k, column] of Object.entries(map))
      if (k in patch) next[column] = (patch as Record<string, unknown>)[k] ?? null;
    if (next.grader === null) next.grade = null;
    return next as unknown as CopyTable;
  };

  app.patch("/v1/inventory/copies/:id", async (request) => {
    const user = requireUser(request);
    const patch = parse(editCopyBody, request.body);
    return change(user.id, (request.params as { id: string }).id, "edit", async (c, trx) => {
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
  });

  app.delete("/v1/inventory/copies/:id", async (request) => {
    const user = requireUser(request);
    return change(user.id, (request.params as { id: string }).id, "delete", () => null);
  });

  app.post("/v1/inventory/copies/:id/adjust", async (request, reply) => {
    const user = requireUser(request);
    const { id } = request.params as { id: string };
    const { delta } = parse(adjustCopyBody, request.body);
    return idempotent(db, request, reply, user.id, `copies.adjust:${id}`, async (trx) => {
      const before = await ownCopy(trx, user.id, id);
      const quantity = before.quantity + delta;
      if (quantity < before.reserved_quantity) {
        throw conflict("not enough copies left", {
          quantity: before.quantity,
          reservedQuantity: before.reserved_quantity,
        });
      }
      const batchId = newId();
      const eventId = await saveCopy(trx, user.id, batchId, "adjust", before, {
        ...before,
        quantity,
        updated_at: nowIso(),
      });
      const now = await trx.selectFrom("copies").selectAll().where("id", "=", id).executeTakeFirst();
      return { status: 200, body: { copy: now ? copyView(now) : null, deleted: !now, eventId, batchId } };
    });
  });

  app.post("/v1/inventory/copies/:id/move", async (request) => {
    const user = requireUser(request);
    const { id } = request.params as { id: string };
    const body = parse(moveCopyBody, request.body);
    return db.transaction().execute(async (trx) => {
      const before = await ownCopy(trx, user.id, id);
      const batchId = newId();
      const now = nowIso();
      if (!body.quantity || body.quantity >= before.quantity) {
        if (body.quantity && body.quantity > before.quantity)
          throw conflict("not that many copies", { quantity: before.quantity });
        const eventId = await saveCopy(trx, user.id, batchId, "move", before, {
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
      // Moving part of a lot splits it; the part that stays keeps any reservation.
      const remaining = before.quantity - body.quantity;
      if (remaining < before.reserved_quantity)
        throw conflict("reserved copies cannot be moved", { reservedQuantity: before.reserved_quantity });
      const stayTrade = Math.min(before.trade_quantity, remaining);
      const stay = { ...before, quantity: remaining, trade_quantity: stayTrade, updated_at: now };
      const moved: CopyTable = {
        ...before,
        id: newId(),
        quantity: body.quantity,
        reserved_quantity: 0,
        trade_quantity: Math.min(before.trade_quantity - stayTrade, body.quantity),
        binder_id: body.binderId,
        created_at: now,
        updated_at: now,
      };
      await saveCopy(trx, user.id, batchId, "move", before, stay);
      await saveCopy(trx, user.id, batchId, "move", null, moved);
      return { copy: copyView(stay), moved: copyView(moved), batchId };
    });
  });

  app.post("/v1/inventory/copies/:id/dispose", async (request, reply) => {
    const user = requireUser(request);
    const { id } = request.params as { id: string };
    const body = parse(disposeCopyBody, request.body);
    const result = await db.transaction().execute(async (trx) => {
      const before = await ownCopy(trx, user.id, id);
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
        user_id: user.id,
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
      const eventId = await saveCopy(trx, user.id, batchId, `dispose:${disposalId}`, before, after);
      const copy = await trx.selectFrom("copies").selectAll().where("id", "=", id).executeTakeFirst();
      return { disposal: disposalView(disposal), copy: copy ? copyView(copy) : null, eventId, batchId };
    });
    reply.status(201);
    return result;
  });

  app.patch("/v1/inventory/disposals/:id", async (request) => {
    const user = requireUser(request);
    const patch = parse(
      z.strictObject({
        price: z.number().min(0).max(100_000_000).nullable().optional(),
        currency: z
          .string()
          .regex(/^[A-Z]{3}$/)
          .nullable()
          .optional(),
        note: z.string().trim().max(500).nullable().optional(),
        at: z.iso.date().optional(),
      }),
      request.body,
    );
    const { id } = request.params as { id: string };
    const row = await db
      .selectFrom("disposals")
      .selectAll()
      .where("id", "=", id)
      .where("user_id", "=", user.id)
      .executeTakeFirst();
    if (!row) throw notFound();
    const next = { ...row, ...Object.fromEntries(Object.entries(patch).filter(([, v]) => v !== undefined)) };
    await db
      .updateTable("disposals")
      .set({ price: next.price, currency: next.currency, note: next.note, at: next.at })
      .where("id", "=", id)
      .execute();
    return disposalView(next);
  });

  app.post("/v1/inventory/disposals/:id/complete", async (request) => {
    const user = requireUser(request);
    const { id } = request.params as { id: string };
    return db.transaction().execute(async (trx) => {
      const row = await trx
        .selectFrom("disposals")
        .selectAll()
        .where("id", "=", id)
        .where("user_id", "=", user.id)
        .executeTakeFirst();
      if (!row) throw notFound();
      if (row.status !== "pending") throw conflict("the disposal is already completed");
      const before = await ownCopy(trx, user.id, row.copy_id);
      const now = nowIso();
      await saveCopy(trx, user.id, newId(), "complete", before, {
        ...before,
        quantity: before.quantity - row.quantity,
        reserved_quantity: before.reserved_quantity - row.quantity,
        updated_at: now,
      });
      await trx.updateTable("disposals").set({ status: "completed", completed_at: now }).where("id", "=", id).execute();
      return disposalView({ ...row, status: "completed", completed_at: now });
    });
  });

  app.put("/v1/inventory/copies/:id/trade", async (request) => {
    const user = requireUser(request);
    const body = parse(tradeFlagBody, request.body);
    return change(user.id, (request.params as { id: string }).id, "trade", (c) => {
      if (body.quantity !== undefined && body.quantity > c.quantity)
        throw conflict("not that many copies", { quantity: c.quantity });
      return { ...c, trade_quantity: body.forTrade ? (body.quantity ?? c.quantity) : 0 };
    });
  });

  app.get("/v1/inventory/items/:itemId/lots", async (request) => {
    const user = requireUser(request);
    const { itemId } = request.params as { itemId: string };
    const rows = await db
      .selectFrom("copies")
      .selectAll()
      .where("user_id", "=", user.id)
      .where("item_id", "=", itemId)
      .orderBy("created_at", "desc")
      .orderBy("id", "desc")
      .execute();
    return {
      itemId,
      items: rows.map(copyView),
      quantity: rows.reduce((n, r) => n + r.quantity, 0),
      reservedQuantity: rows.reduce((n, r) => n + r.reserved_quantity, 0),
    };
  });

  app.get("/v1/inventory/cards", async (request) => {
    const user = requireUser(request);
    const q = parse(cardsQuery, request.query);
    const offset = decodeCursor(q.cursor, isOffset)?.o ?? 0;
    const quantity = sql<number>`sum(copies.quantity)`;
    let query = owned(user.id, q)
      .selectAll("items")
      .select([
        quantity.as("owned_quantity"),
        sql<number>`sum(copies.trade_quantity)`.as("owned_trade"),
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
    const variantRows = itemIds.length
      ? await db
          .selectFrom("copies")
          .select(["item_id", "variant"])
          .distinct()
          .where("user_id", "=", user.id)
          .where("item_id", "in", itemIds)
          .orderBy("variant")
          .execute()
      : [];
    const setIds = [...new Set(rows.map((r) => r.set_id))];
    const sets = setIds.length
      ? await db.selectFrom("sets").select(["id", "name"]).where("id", "in", setIds).execute()
      : [];
    const setName = new Map(sets.map((s) => [s.id, s.name]));
    return {
      items: page.map((r) => ({
        item: itemView(r, setName.get(r.set_id) ?? r.set_id),
        quantity: Number(r.owned_quantity),
        tradeQuantity: Number(r.owned_trade),
        lots: Number(r.lots),
        variants: variantRows.filter((v) => v.item_id === r.id).map((v) => v.variant),
        valueUsd: r.usd === null ? null : Math.round(r.usd * Number(r.owned_quantity) * 100) / 100,
        lastAddedAt: r.last_added_at,
      })),
      nextCursor: rows.length > q.limit ? encodeCursor({ o: offset + q.limit }) : null,
    };
  });

  app.get("/v1/inventory/facets", async (request) => {
    const user = requireUser(request);
    const f = parse(ownedFilter, request.query);
    const group = async (
      column:
        | "items.set_id"
        | "items.rarity"
        | "copies.condition"
        | "copies.language"
        | "copies.variant"
        | "copies.grader",
    ) => {
      const rows = await owned(user.id, f)
        .select([sql<string>`${sql.ref(column)}`.as("value"), sql<number>`sum(copies.quantity)`.as("count")])
        .where(column, "is not", null)
        .groupBy(column)
        .orderBy("count", "desc")
        .execute();
      return rows.map((r) => ({ value: r.value, count: Number(r.count) }));
    };
    const totals = await owned(user.id, f)
      .select([
        sql<number>`coalesce(sum(copies.quantity), 0)`.as("copies"),
        sql<number>`count(distinct copies.item_id)`.as("items"),
        sql<number>`coalesce(sum(coalesce(items.usd, 0) * copies.quantity), 0)`.as("value"),
        sql<number>`coalesce(sum(copies.trade_quantity), 0)`.as("trade"),
      ])
      .executeTakeFirstOrThrow();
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
        valueUsd: Math.round(Number(totals.value) * 100) / 100,
        forTrade: Number(totals.trade),
      },
      sets: sets.map((s) => ({ ...s, name: names.find((n) => n.id === s.value)?.name ?? s.value })),
      rarities: await group("items.rarity"),
      conditions: await group("copies.condition"),
      languages: await group("copies.language"),
      variants: await group("copies.variant"),
      graders: await group("copies.grader"),
    };
  });

  app.get("/v1/inventory/bulk/select", async (request) => {
    const user = requireUser(request);
    const f = parse(ownedFilter, request.query);
    const rows = await owned(user.id, f).select("copies.id").orderBy("copies.created_at", "desc").limit(5000).execute();
    return { ids: rows.map((r) => r.id) };
  });

  // Bulk actions: all copies must be the user's, and they change together or not at all.
  const bulk = (kind: string, edit: (c: CopyTable) => CopyTable | null) => async (userId: string, ids: string[]) =>
    db.transaction().execute(async (trx) => {
      const copies = await ownCopies(trx, userId, ids);
      const batchId = newId();
      const now = nowIso();
      for (const c of copies) {
        const after = edit({ ...c });
        await saveCopy(trx, userId, batchId, kind, c, after && { ...after, updated_at: now });
      }
      return { batchId, count: copies.length };
    });

  app.post("/v1/inventory/bulk/delete", async (request) => {
    const user = requireUser(request);
    return bulk("delete", () => null)(user.id, parse(bulkBody, request.body).ids);
  });
  app.post("/v1/inventory/bulk/edit", async (request) => {
    const user = requireUser(request);
    const body = parse(bulkEditBody, request.body);
    if (body.patch.variant)
      throw new ApiError(400, "validation_failed", "the variant cannot be changed in bulk", {
        issues: [{ path: "patch.variant", message: "not allowed" }],
      });
    return bulk("edit", (c) => applyEdit(c, body.patch))(user.id, body.ids);
  });
  app.post("/v1/inventory/bulk/move", async (request) => {
    const user = requireUser(request);
    const body = parse(bulkMoveBody, request.body);
    return bulk("move", (c) => ({ ...c, binder_id: body.binderId }))(user.id, body.ids);
  });
  app.post("/v1/inventory/bulk/trade", async (request) => {
    const user = requireUser(request);
    const body = parse(bulkTradeBody, request.body);
    return bulk("trade", (c) => ({ ...c, trade_quantity: body.forTrade ? c.quantity : 0 }))(user.id, body.ids);
  });
  app.post("/v1/inventory/bulk/undo", async (request) => {
    const user = requireUser(request);
    const { batchId } = parse(bulkUndoBody, request.body);
    const undone = await db.transaction().execute((trx) => undoEvents(trx, user.id, { batchId }));
    return { undone };
  });
  app.post("/v1/inventory/undo/:eventId", async (request) => {
    const user = requireUser(request);
    const { eventId } = request.params as { eventId: string };
    const undone = await db.transaction().execute((trx) => undoEvents(trx, user.id, [eventId]));
    return { undone };
  });
}

function disposalView(d: {
  id: string;
  copy_id: string;
  item_id: string;
  variant: string;
  kind: string;
  quantity: number;
  price: number | null;
  currency: string | null;
  at: string;
  note: string | null;
  status: string;
  created_at: string;
  completed_at: string | null;
}) {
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
