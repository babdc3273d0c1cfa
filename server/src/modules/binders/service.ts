import { sql } from "kysely";
import type { z } from "zod";
import type { BinderTable } from "../../db/schema";
import { notFound } from "../../http/errors";
import { json, nowIso } from "../../http/util";
import {
  BINDER_REVIEW_MAX,
  BINDERS_PER_USER_MAX,
  binderSortOrDefault,
  pageOf,
  slabSizeAllowed,
  type BinderLayout,
  type BinderPages,
  type BinderSummary,
  type createBinderBody,
  type fillBody,
  type moveSlotsBody,
  type patchBinderBody,
  type ReplanAnswer,
  type SortInAnswer,
} from "@quorvel/domain";
import { copyView } from "../inventory/service";
import { ownCollection } from "../collections/repository";
import {
  type Block,
  candidateKey,
  layOut,
  type PlannedSlot,
  replan,
  type SortKey,
  sortCandidates,
  sortIn,
} from "./planner";
import {
  binderView,
  type Db,
  filterCandidates,
  inChunks,
  insertSlots,
  itemViews,
  newBinderRow,
  ownBinder,
  PLACED_COPY_COLUMNS,
  placedCopyView,
  planLayout,
  refuse,
  ruleBlocks,
  SPECIAL_BULK,
  SPECIAL_SLABS,
  specialBinder,
  userBinders,
  writePositions,
} from "./repository";

const OUT_OF_RANGE = "some planned cards would not fit anymore";

const slotOccupied = () => refuse(409, "slot_occupied", "that pocket is already taken");
const outOfRange = () => refuse(409, "slot_out_of_range", OUT_OF_RANGE);

/** A placement counts while the lot still lives in the binder of its pocket. */
async function placedSlots(db: Db, binderId: string) {
  return db
    .selectFrom("binder_slots")
    .innerJoin("copies", "copies.id", "binder_slots.copy_id")
    .select(["binder_slots.id", "binder_slots.copy_id"])
    .where("binder_slots.binder_id", "=", binderId)
    .where("copies.binder_id", "=", binderId)
    .execute();
}

async function slotsOf(db: Db, binderId: string): Promise<PlannedSlot[]> {
  return (
    await db
      .selectFrom("binder_slots")
      .select(["id", "position", "item_id", "variant"])
      .where("binder_id", "=", binderId)
      .orderBy("position")
      .execute()
  ).map((s) => ({ id: s.id, position: s.position, itemId: s.item_id, variant: s.variant }));
}

/** Refuses when `adding` more binders would pass the user's limit. */
export async function checkBinderRoom(trx: Db, userId: string, adding: number) {
  const count = await trx
    .selectFrom("binders")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("user_id", "=", userId)
    .executeTakeFirstOrThrow();
  if (Number(count.n) + adding > BINDERS_PER_USER_MAX)
    throw refuse(409, "limit_reached", `at most ${BINDERS_PER_USER_MAX} binders`);
}

/** Plans pockets for a set, a series or the binder's own rule, inside the caller's transaction. */
export async function planFill(trx: Db, b: BinderTable, body: z.output<typeof fillBody>) {
  const record = binderView(b);
  const sort = binderSortOrDefault(record.ruleSortKeys) as SortKey[];
  let blocks: Block[] | null;
  if (body.source === "rule") {
    blocks = await ruleBlocks(trx, b, body.variants);
    if (!blocks) throw refuse(409, "rule_incomplete", "this binder has no rule to fill from");
  } else {
    if (!body.id) throw refuse(400, "validation_failed", "name the set or series", { issues: [{ path: "id" }] });
    const filter = body.source === "set" ? { setIds: [body.id] } : { seriesIds: [body.id] };
    const entries = await filterCandidates(trx, filter, "both", body.variants);
    if (!entries.length) throw notFound(`no such ${body.source}`);
    blocks = [{ start: { kind: "continue" as const }, entries: sortCandidates(entries, sort) }];
  }
  const slots = await slotsOf(trx, b.id);
  const planned = new Set(slots.map(candidateKey));
  const only = body.only ? new Set(body.only.map(candidateKey)) : null;
  let skippedPlanned = 0;
  const fresh = blocks.map((block) => ({
    start: block.start,
    entries: block.entries.filter((c) => {
      if (only && !only.has(candidateKey(c))) return false;
      if (!planned.has(candidateKey(c))) {
        planned.add(candidateKey(c));
        return true;
      }
      skippedPlanned += 1;
      return false;
    }),
  }));
  const occupied = new Set(slots.map((s) => s.position));
  const from = body.startPosition ?? (slots.length ? slots[slots.length - 1].position + 1 : 0);
  const { placed, overflow } = layOut(fresh, planLayout(b), {
    from,
    occupied,
    breakBy: record.ruleBreak,
  });
  const counts = { skippedPlanned, skippedNoSpace: overflow.length };
  if (body.dryRun) {
    const shown = placed.slice(0, BINDER_REVIEW_MAX);
    const views = await itemViews(
      trx,
      shown.map((p) => p.candidate.itemId),
    );
    const placements = shown.flatMap(({ candidate, position }) => {
      const item = views.get(candidate.itemId);
      return item ? [{ itemId: candidate.itemId, variant: candidate.variant, position, item }] : [];
    });
    return { added: placed.length, ...counts, placements };
  }
  const rows = await insertSlots(
    trx,
    b.id,
    placed.map(({ candidate, position }) => ({ ...candidate, position })),
  );
  return { added: rows.length, ...counts };
}

export class BinderService {
  constructor(private readonly db: Db) {}

  async list(userId: string): Promise<{ items: BinderSummary[] }> {
    const { db } = this;
    await specialBinder(db, userId, SPECIAL_BULK);
    const binders = await userBinders(db, userId);
    const ids = binders.map((b) => b.id);
    if (!ids.length) return { items: [] };
    const counts = await db
      .selectFrom("binder_slots")
      .select([
        "binder_id",
        (eb) => eb.fn.countAll<number>().as("planned"),
        (eb) => eb.fn.max("position").as("last"),
        (eb) => eb.fn.min("position").as("first"),
      ])
      .where("binder_id", "in", ids)
      .groupBy("binder_id")
      .execute();
    const owned = await db
      .selectFrom("binder_slots")
      .innerJoin("copies", (j) =>
        j.onRef("copies.id", "=", "binder_slots.copy_id").onRef("copies.binder_id", "=", "binder_slots.binder_id"),
      )
      .select(["binder_slots.binder_id", (eb) => eb.fn.countAll<number>().as("owned")])
      .where("binder_slots.binder_id", "in", ids)
      .groupBy("binder_slots.binder_id")
      .execute();
    const lots = await db
      .selectFrom("copies")
      .innerJoin("items", "items.id", "copies.item_id")
      .select([
        "copies.binder_id",
        (eb) => eb.fn.sum<number>("copies.quantity").as("copies"),
        sql<number>`coalesce(sum(copies.quantity * items.usd), 0)`.as("value"),
      ])
      .where("copies.user_id", "=", userId)
      .where("copies.binder_id", "in", ids)
      .groupBy("copies.binder_id")
      .execute();
    const covers = await Promise.all(
      counts.map((c) =>
        db
          .selectFrom("binder_slots")
          .select(["binder_id", "item_id"])
          .where("binder_id", "=", c.binder_id)
          .where("position", "=", Number(c.first))
          .executeTakeFirst(),
      ),
    );
    const coverIds = new Map(covers.filter((c) => c !== undefined).map((c) => [c.binder_id, c.item_id]));
    const views = await itemViews(db, [...coverIds.values()]);
    const byId = <T extends { binder_id: string | null }>(rows: T[]) => new Map(rows.map((r) => [r.binder_id, r]));
    const countOf = byId(counts);
    const ownedOf = byId(owned);
    const lotsOf = byId(lots);
    return {
      items: binders.map((b) => {
        const c = countOf.get(b.id);
        const perPage = b.page_rows * b.page_cols;
        return {
          ...binderView(b),
          planned: Number(c?.planned ?? 0),
          owned: Number(ownedOf.get(b.id)?.owned ?? 0),
          copies: Number(lotsOf.get(b.id)?.copies ?? 0),
          valueUsd: Math.round(Number(lotsOf.get(b.id)?.value ?? 0) * 100) / 100,
          usedPages: c ? pageOf(Number(c.last), perPage) + 1 : 0,
          cover: views.get(coverIds.get(b.id) ?? "") ?? null,
        };
      }),
    };
  }

  async create(userId: string, body: z.output<typeof createBinderBody>) {
    const { db } = this;
    if (body.kind === "slab" && !slabSizeAllowed(body.pageRows ?? 2, body.pageCols ?? 2))
      throw refuse(400, "validation_failed", "a slab binder takes 2×2, 2×3 or 3×2 pages", {
        issues: [{ path: "pageRows", message: "2×2, 2×3 or 3×2" }],
      });
    if (body.collectionId) await ownCollection(db, userId, body.collectionId);
    const row = newBinderRow(userId, body);
    return db.transaction().execute(async (trx) => {
      await checkBinderRoom(trx, userId, 1);
      await trx.insertInto("binders").values(row).execute();
      return binderView(row);
    });
  }

  async patch(userId: string, id: string, body: z.output<typeof patchBinderBody>) {
    const { db } = this;
    const b = await ownBinder(db, userId, id);
    const ruleChange = ["rule", "collectionId", "ruleSections", "autoAssign", "ruleSync"].some(
      (k) => body[k as keyof typeof body] !== undefined,
    );
    if (b.special && ruleChange) throw refuse(409, "special_binder", "this binder takes no rule");
    if (body.collectionId) await ownCollection(db, userId, body.collectionId);
    const set: Partial<BinderTable> = { updated_at: nowIso() };
    if (body.name !== undefined) set.name = body.name;
    if (body.visibility !== undefined) set.visibility = body.visibility;
    if (body.openForTrade !== undefined) set.open_for_trade = body.openForTrade ? 1 : 0;
    if (body.upForSale !== undefined) set.up_for_sale = body.upForSale ? 1 : 0;
    if (body.salePercent !== undefined) set.sale_percent = body.salePercent;
    if (body.tradePercent !== undefined) set.trade_percent = body.tradePercent;
    if (body.listingVisibility !== undefined) set.listing_visibility = body.listingVisibility;
    if (body.rule !== undefined) set.rule_json = body.rule ? JSON.stringify(body.rule) : null;
    if (body.collectionId !== undefined) set.collection_id = body.collectionId;
    if (body.ruleLang !== undefined) set.rule_lang = body.ruleLang;
    if (body.ruleSortKeys !== undefined) set.rule_sort_json = JSON.stringify(body.ruleSortKeys);
    if (body.ruleSections !== undefined) set.rule_sections_json = JSON.stringify(body.ruleSections);
    if (body.ruleBreak !== undefined) set.rule_break = body.ruleBreak;
    if (body.ruleSync !== undefined) set.rule_sync = body.ruleSync;
    if (body.autoAssign !== undefined) set.auto_assign = body.autoAssign ? 1 : 0;
    await db.updateTable("binders").set(set).where("id", "=", b.id).execute();
    return binderView({ ...b, ...set });
  }

  async setLayout(userId: string, id: string, layout: BinderLayout) {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      if (b.kind === "slab" && !slabSizeAllowed(layout.pageRows, layout.pageCols))
        throw refuse(400, "validation_failed", "a slab binder takes 2×2, 2×3 or 3×2 pages", {
          issues: [{ path: "pageRows", message: "2×2, 2×3 or 3×2" }],
        });
      const set = {
        page_rows: layout.pageRows,
        page_cols: layout.pageCols,
        page_count: layout.pageCount,
        side_by_side: layout.sideBySide ? 1 : 0,
        single_first_page: layout.singleFirstPage ? 1 : 0,
        single_last_page: layout.singleLastPage ? 1 : 0,
        updated_at: nowIso(),
      };
      const last = await trx
        .selectFrom("binder_slots")
        .select((eb) => eb.fn.max("position").as("last"))
        .where("binder_id", "=", b.id)
        .executeTakeFirst();
      if (last?.last !== null && last?.last !== undefined && Number(last.last) >= planLayout({ ...b, ...set }).capacity)
        throw outOfRange();
      await trx.updateTable("binders").set(set).where("id", "=", b.id).execute();
      return binderView({ ...b, ...set });
    });
  }

  async remove(userId: string, id: string) {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      if (b.special) throw refuse(409, "special_binder", "this binder cannot be deleted");
      // The copies stay in the collection, loose.
      await trx
        .updateTable("copies")
        .set({ binder_id: null, updated_at: nowIso() })
        .where("user_id", "=", userId)
        .where("binder_id", "=", b.id)
        .execute();
      await trx.deleteFrom("binder_slots").where("binder_id", "=", b.id).execute();
      await trx.deleteFrom("binders").where("id", "=", b.id).execute();
      return { deleted: true };
    });
  }

  /** The pages of a binder (all, or those from `from` to `to`), read through the position index. */
  async pages(userId: string, id: string, range: { from?: number; to?: number }): Promise<BinderPages> {
    const { db } = this;
    const b = await ownBinder(db, userId, id);
    return pagesOf(db, b, range);
  }

  async fill(userId: string, id: string, body: z.output<typeof fillBody>) {
    return this.db.transaction().execute(async (trx) => planFill(trx, await ownBinder(trx, userId, id), body));
  }

  async move(userId: string, id: string, body: z.output<typeof moveSlotsBody>) {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      const slots = await slotsOf(trx, b.id);
      const byId = new Map(slots.map((s) => [s.id, s]));
      const moving = new Set(body.moves.map((m) => m.slotId));
      for (const m of body.moves) if (!byId.has(m.slotId)) throw notFound("no such pocket");
      const { capacity } = planLayout(b);
      const taken = new Set(slots.filter((s) => !moving.has(s.id)).map((s) => s.position));
      for (const m of body.moves) {
        if (m.position >= capacity) throw outOfRange();
        if (taken.has(m.position)) throw slotOccupied();
        taken.add(m.position);
      }
      await writePositions(
        trx,
        b.id,
        body.moves.map((m) => ({ slotId: m.slotId, to: m.position })),
      );
      return { moved: body.moves.length };
    });
  }

  async addSlot(userId: string, id: string, body: { itemId: string; variant: string; position?: number }) {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      const item = await trx
        .selectFrom("items")
        .select(["id", "variants"])
        .where("id", "=", body.itemId)
        .executeTakeFirst();
      if (!item) throw notFound("no such item");
      if (!json<string[]>(item.variants, []).includes(body.variant))
        throw refuse(400, "validation_failed", "this item has no such variant", { issues: [{ path: "variant" }] });
      const slots = await slotsOf(trx, b.id);
      const position = body.position ?? (slots.length ? slots[slots.length - 1].position + 1 : 0);
      if (position >= planLayout(b).capacity) throw outOfRange();
      if (slots.some((s) => s.position === position)) throw slotOccupied();
      const [row] = await insertSlots(trx, b.id, [{ itemId: body.itemId, variant: body.variant, position }]);
      return slotView(trx, b, row.id);
    });
  }

  async patchSlot(userId: string, id: string, slotId: string, body: { variant?: string; position?: number }) {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      const slot = await ownSlot(trx, b.id, slotId);
      if (body.variant !== undefined) {
        const item = await trx
          .selectFrom("items")
          .select("variants")
          .where("id", "=", slot.item_id)
          .executeTakeFirstOrThrow();
        if (!json<string[]>(item.variants, []).includes(body.variant))
          throw refuse(400, "validation_failed", "this item has no such variant", { issues: [{ path: "variant" }] });
        await trx.updateTable("binder_slots").set({ variant: body.variant }).where("id", "=", slot.id).execute();
      }
      if (body.position !== undefined && body.position !== slot.position) {
        if (body.position >= planLayout(b).capacity) throw outOfRange();
        const other = await trx
          .selectFrom("binder_slots")
          .select("id")
          .where("binder_id", "=", b.id)
          .where("position", "=", body.position)
          .executeTakeFirst();
        if (other) throw slotOccupied();
        await trx.updateTable("binder_slots").set({ position: body.position }).where("id", "=", slot.id).execute();
      }
      return slotView(trx, b, slot.id);
    });
  }

  async deleteSlot(userId: string, id: string, slotId: string) {
    const b = await ownBinder(this.db, userId, id);
    const slot = await ownSlot(this.db, b.id, slotId);
    await this.db.deleteFrom("binder_slots").where("id", "=", slot.id).execute();
    return { deleted: true };
  }

  /** The owner's lots of a pocket's card, with how many of each are already in pockets. */
  async slotCopies(userId: string, id: string, slotId: string) {
    const { db } = this;
    const b = await ownBinder(db, userId, id);
    const slot = await ownSlot(db, b.id, slotId);
    const lots = await db
      .selectFrom("copies")
      .leftJoin("binders", "binders.id", "copies.binder_id")
      .selectAll("copies")
      .select("binders.name as binder_name")
      .where("copies.user_id", "=", userId)
      .where("copies.item_id", "=", slot.item_id)
      .orderBy("copies.created_at")
      .execute();
    const used = await placementCounts(
      db,
      lots.map((l) => l.id),
    );
    return {
      items: lots.map(({ binder_name, ...lot }) => {
        const placed = lot.binder_id ? (used.get(`${lot.id}|${lot.binder_id}`) ?? 0) : 0;
        const placedHere = lot.binder_id === b.id ? placed : 0;
        return {
          copy: copyView(lot),
          placedHere,
          binderName: binder_name ?? null,
          available: lot.binder_id === b.id ? placed < lot.quantity : lot.quantity > 0,
        };
      }),
    };
  }

  /** Puts one unit of a lot into a pocket; the lot moves into this binder. Null empties the pocket. */
  async setSlotCopy(userId: string, id: string, slotId: string, copyId: string | null) {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      const slot = await ownSlot(trx, b.id, slotId);
      if (copyId === null) {
        await trx.updateTable("binder_slots").set({ copy_id: null }).where("id", "=", slot.id).execute();
        return slotView(trx, b, slot.id);
      }
      const lot = await trx
        .selectFrom("copies")
        .selectAll()
        .where("id", "=", copyId)
        .where("user_id", "=", userId)
        .executeTakeFirst();
      if (!lot) throw notFound("no such copy");
      if (lot.item_id !== slot.item_id) throw refuse(409, "wrong_card", "this copy is of another card");
      if (lot.binder_id !== b.id) {
        // The lot leaves its old binder, and its pockets there are emptied.
        await trx
          .updateTable("binder_slots")
          .set({ copy_id: null })
          .where("copy_id", "=", lot.id)
          .where("binder_id", "!=", b.id)
          .execute();
        await trx
          .updateTable("copies")
          .set({ binder_id: b.id, updated_at: nowIso() })
          .where("id", "=", lot.id)
          .execute();
      }
      const placed = await trx
        .selectFrom("binder_slots")
        .select((eb) => eb.fn.countAll<number>().as("n"))
        .where("binder_id", "=", b.id)
        .where("copy_id", "=", lot.id)
        .where("id", "!=", slot.id)
        .executeTakeFirstOrThrow();
      if (Number(placed.n) >= lot.quantity)
        throw refuse(409, "copy_all_placed", "every copy of this lot is already in a pocket");
      await trx.updateTable("binder_slots").set({ copy_id: lot.id }).where("id", "=", slot.id).execute();
      return slotView(trx, b, slot.id);
    });
  }

  /** A re-plan by the binder's rule and sort; a dry run answers the same moves without making them. */
  async replan(userId: string, id: string, dryRun: boolean): Promise<ReplanAnswer> {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      const slots = await slotsOf(trx, b.id);
      const record = binderView(b);
      const ids = [...new Set(slots.map((s) => s.itemId))];
      const blocks = (await ruleBlocks(trx, b, "all", ids)) ?? [
        {
          start: { kind: "continue" as const },
          entries: sortCandidates(
            await filterCandidates(trx, {}, "both", "all", ids),
            binderSortOrDefault(record.ruleSortKeys) as SortKey[],
          ),
        },
      ];
      const moves = replan(slots, blocks, planLayout(b), record.ruleBreak);
      if (!dryRun)
        await writePositions(
          trx,
          b.id,
          moves.map((m) => ({ slotId: m.slotId, to: m.to })),
        );
      return { dryRun, moves };
    });
  }

  /** Sorts loose lots (no binder, Bulk, or this binder's unplaced units) into empty pockets of their card. */
  async sortIn(userId: string, id: string, dryRun: boolean, bulkOnly: boolean): Promise<SortInAnswer> {
    return this.db.transaction().execute(async (trx) => {
      const b = await ownBinder(trx, userId, id);
      const placements = await sortInPlan(trx, userId, b, bulkOnly);
      if (!dryRun) await applyPlacements(trx, b.id, placements);
      return { dryRun, placements };
    });
  }
}

async function ownSlot(db: Db, binderId: string, slotId: string) {
  const slot = await db
    .selectFrom("binder_slots")
    .selectAll()
    .where("id", "=", slotId)
    .where("binder_id", "=", binderId)
    .executeTakeFirst();
  if (!slot) throw notFound("no such pocket");
  return slot;
}

/** Units of each lot in pockets of the binder the lot lives in, keyed `copyId|binderId`. */
async function placementCounts(db: Db, copyIds: readonly string[]) {
  const rows = await inChunks(copyIds, (chunk) =>
    db
      .selectFrom("binder_slots")
      .select(["copy_id", "binder_id", (eb) => eb.fn.countAll<number>().as("n")])
      .where("copy_id", "in", chunk)
      .groupBy(["copy_id", "binder_id"])
      .execute(),
  );
  return new Map(rows.map((r) => [`${r.copy_id}|${r.binder_id}`, Number(r.n)]));
}

export async function sortInPlan(db: Db, userId: string, b: BinderTable, bulkOnly: boolean) {
  const placed = new Set((await placedSlots(db, b.id)).map((s) => s.id));
  const empty = (await slotsOf(db, b.id)).filter((s) => !placed.has(s.id));
  if (!empty.length) return [];
  const bulk = await db
    .selectFrom("binders")
    .select("id")
    .where("user_id", "=", userId)
    .where("special", "=", SPECIAL_BULK)
    .executeTakeFirst();
  const itemIds = [...new Set(empty.map((s) => s.itemId))];
  const lots = await inChunks(itemIds, (chunk) => {
    let q = db
      .selectFrom("copies")
      .select(["id", "item_id", "variant", "quantity", "binder_id"])
      .where("user_id", "=", userId)
      .where("item_id", "in", chunk);
    q = bulkOnly
      ? q.where("binder_id", "=", bulk?.id ?? "")
      : q.where((eb) =>
          eb.or([eb("binder_id", "is", null), eb("binder_id", "=", b.id), eb("binder_id", "=", bulk?.id ?? "")]),
        );
    return q.orderBy("created_at").execute();
  });
  const used = await placementCounts(
    db,
    lots.map((l) => l.id),
  );
  return sortIn(
    empty,
    lots.map((l) => ({
      id: l.id,
      itemId: l.item_id,
      variant: l.variant,
      free: l.quantity - (l.binder_id === b.id ? (used.get(`${l.id}|${b.id}`) ?? 0) : 0),
    })),
  );
}

export async function applyPlacements(db: Db, binderId: string, placements: ReturnType<typeof sortIn>) {
  const now = nowIso();
  for (const p of placements)
    await db.updateTable("binder_slots").set({ copy_id: p.copyId }).where("id", "=", p.slotId).execute();
  const lots = [...new Set(placements.map((p) => p.copyId))];
  await inChunks(lots, async (chunk) => {
    // Units of a lot placed before in another binder leave their pockets there.
    await db
      .updateTable("binder_slots")
      .set({ copy_id: null })
      .where("copy_id", "in", chunk)
      .where("binder_id", "!=", binderId)
      .execute();
    await db.updateTable("copies").set({ binder_id: binderId, updated_at: now }).where("id", "in", chunk).execute();
    return [];
  });
}

async function slotView(db: Db, b: BinderTable, slotId: string) {
  const slot = await ownSlot(db, b.id, slotId);
  const page = await pagesOf(db, b, {}, [slot.position, slot.position]);
  const found = page.pages.flatMap((p) => p.slots).find((s) => s.id === slot.id);
  if (!found) throw notFound("no such pocket");
  return found;
}

export async function pagesOf(
  db: Db,
  b: BinderTable,
  range: { from?: number; to?: number },
  positions?: [number, number],
): Promise<BinderPages> {
  const { perPage } = planLayout(b);
  let q = db
    .selectFrom("binder_slots")
    .leftJoin("copies", (j) =>
      j.onRef("copies.id", "=", "binder_slots.copy_id").onRef("copies.binder_id", "=", "binder_slots.binder_id"),
    )
    .select([
      "binder_slots.id",
      "binder_slots.position",
      "binder_slots.item_id",
      "binder_slots.variant",
      ...PLACED_COPY_COLUMNS,
    ])
    .where("binder_slots.binder_id", "=", b.id);
  const lo = positions ? positions[0] : range.from !== undefined ? range.from * perPage : undefined;
  const hi = positions ? positions[1] : range.to !== undefined ? (range.to + 1) * perPage - 1 : undefined;
  if (lo !== undefined) q = q.where("binder_slots.position", ">=", lo);
  if (hi !== undefined) q = q.where("binder_slots.position", "<=", hi);
  const rows = await q.orderBy("binder_slots.position").execute();
  const last = await db
    .selectFrom("binder_slots")
    .select((eb) => [eb.fn.max("position").as("last"), eb.fn.countAll().as("planned")])
    .where("binder_id", "=", b.id)
    .executeTakeFirst();
  const views = await itemViews(
    db,
    rows.map((r) => r.item_id),
  );
  const pages = new Map<number, BinderPages["pages"][number]>();
  for (const r of rows) {
    const item = views.get(r.item_id);
    if (!item) continue;
    const index = pageOf(r.position, perPage);
    const page = pages.get(index) ?? { index, slots: [] };
    page.slots.push({
      id: r.id,
      position: r.position,
      page: index,
      itemId: r.item_id,
      variant: r.variant,
      item,
      copy: placedCopyView(r, r.variant),
    });
    pages.set(index, page);
  }
  const lastPosition = last?.last === null || last?.last === undefined ? null : Number(last.last);
  return {
    binder: binderView(b),
    usedPages: lastPosition === null ? 0 : pageOf(lastPosition, perPage) + 1,
    planned: Number(last?.planned ?? 0),
    pages: [...pages.values()],
  };
}

export { SPECIAL_SLABS };
