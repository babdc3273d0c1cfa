import type { AllocationSuggestion } from "@quorvel/domain";
import { copyQuality } from "@quorvel/domain";
import type { CopyTable } from "../../db/schema";
import { ApiError } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import { type Db, inChunks, itemViews } from "../binders/repository";
import { moveUnits, saveCopy, type Trx } from "../inventory/service";

// Upgrades: pockets of binders that follow a collection, and the user's better copies for
// them. A pocket holding a copy is offered a better copy of the same printing (graded beats
// raw, then grade, then condition) that sits in no pocket; an empty pocket is offered any
// free copy of its printing ("fill"). Declined offers are remembered per pocket and copy.

type SuggestedCopy = AllocationSuggestion["better"];
interface Suggestion {
  id: string;
  kind: "upgrade" | "fill";
  collectionId: string;
  collectionName: string;
  binderId: string;
  binderName: string;
  slotId: string;
  itemId: string;
  current: CopyTable | null;
  better: CopyTable;
}

const suggestionId = (slotId: string, copyId: string) => `${slotId}~${copyId}`;

async function suggestions(db: Db, userId: string): Promise<Suggestion[]> {
  const pockets = await db
    .selectFrom("binder_slots")
    .innerJoin("binders", "binders.id", "binder_slots.binder_id")
    .innerJoin("collections", "collections.id", "binders.collection_id")
    .select([
      "binder_slots.id as slot_id",
      "binder_slots.item_id",
      "binder_slots.variant",
      "binder_slots.copy_id",
      "binders.id as binder_id",
      "binders.name as binder_name",
      "collections.id as collection_id",
      "collections.name as collection_name",
    ])
    .where("binders.user_id", "=", userId)
    .where("collections.user_id", "=", userId)
    .where("collections.status", "=", "active")
    .orderBy("binders.created_at")
    .orderBy("binder_slots.position")
    .execute();
  if (!pockets.length) return [];
  const itemIds = [...new Set(pockets.map((p) => p.item_id))];
  const copies = await inChunks(itemIds, (chunk) =>
    db
      .selectFrom("copies")
      .selectAll()
      .where("user_id", "=", userId)
      .where("item_id", "in", chunk)
      .where("quantity", ">", 0)
      .execute(),
  );
  const byId = new Map(copies.map((c) => [c.id, c]));
  // A placement counts while the lot still lives in the pocket's binder.
  const placedUnits = new Map<string, number>();
  const placedIn = await inChunks(
    copies.map((c) => c.id),
    (chunk) => db.selectFrom("binder_slots").select(["copy_id", "binder_id"]).where("copy_id", "in", chunk).execute(),
  );
  for (const p of placedIn) {
    const copy = byId.get(p.copy_id!);
    if (copy && copy.binder_id === p.binder_id) placedUnits.set(copy.id, (placedUnits.get(copy.id) ?? 0) + 1);
  }
  const dismissed = new Set(
    (
      await db
        .selectFrom("allocation_dismissals")
        .select(["slot_id", "copy_id"])
        .where("user_id", "=", userId)
        .execute()
    ).map((d) => suggestionId(d.slot_id, d.copy_id)),
  );
  const free = (c: CopyTable) => c.quantity - c.reserved_quantity - (placedUnits.get(c.id) ?? 0);
  const taken = new Map<string, number>();
  const out: Suggestion[] = [];
  for (const p of pockets) {
    const current = p.copy_id ? byId.get(p.copy_id) : undefined;
    const holding = current && current.binder_id === p.binder_id ? current : null;
    const floor = holding ? copyQuality(holding) : -1;
    const candidates = copies
      .filter(
        (c) =>
          c.item_id === p.item_id &&
          c.variant === p.variant &&
          c.id !== holding?.id &&
          free(c) - (taken.get(c.id) ?? 0) > 0 &&
          copyQuality(c) > floor &&
          !dismissed.has(suggestionId(p.slot_id, c.id)),
      )
      .sort((a, b) => copyQuality(b) - copyQuality(a) || a.id.localeCompare(b.id));
    const better = candidates[0];
    if (!better) continue;
    taken.set(better.id, (taken.get(better.id) ?? 0) + 1);
    out.push({
      id: suggestionId(p.slot_id, better.id),
      kind: holding ? "upgrade" : "fill",
      collectionId: p.collection_id,
      collectionName: p.collection_name,
      binderId: p.binder_id,
      binderName: p.binder_name,
      slotId: p.slot_id,
      itemId: p.item_id,
      current: holding,
      better,
    });
  }
  return out;
}

export async function upgradeCounts(db: Db, userId: string): Promise<Map<string, number>> {
  const counts = new Map<string, number>();
  for (const s of await suggestions(db, userId)) counts.set(s.collectionId, (counts.get(s.collectionId) ?? 0) + 1);
  return counts;
}

export async function listSuggestions(db: Db, userId: string): Promise<{ items: AllocationSuggestion[] }> {
  const list = await suggestions(db, userId);
  const views = await itemViews(
    db,
    list.map((s) => s.itemId),
  );
  const binderIds = [...new Set(list.flatMap((s) => [s.better.binder_id, s.current?.binder_id].filter(Boolean)))];
  const binderNames = new Map(
    (
      await inChunks(binderIds as string[], (chunk) =>
        db.selectFrom("binders").select(["id", "name"]).where("id", "in", chunk).execute(),
      )
    ).map((b) => [b.id, b.name]),
  );
  const copyOf = (c: CopyTable): SuggestedCopy => ({
    id: c.id,
    variant: c.variant,
    condition: c.condition,
    grader: c.grader,
    grade: c.grade,
    binderId: c.binder_id,
    binderName: c.binder_id ? (binderNames.get(c.binder_id) ?? null) : null,
  });
  return {
    items: list.flatMap((s) =>
      views.has(s.itemId)
        ? [
            {
              id: s.id,
              kind: s.kind,
              collection: { id: s.collectionId, name: s.collectionName },
              binder: { id: s.binderId, name: s.binderName },
              slotId: s.slotId,
              item: views.get(s.itemId)!,
              current: s.current ? copyOf(s.current) : null,
              better: copyOf(s.better),
            },
          ]
        : [],
    ),
  };
}

export async function summary(db: Db, userId: string) {
  const list = await suggestions(db, userId);
  const per = new Map<string, { id: string; name: string; upgrades: number; fills: number }>();
  for (const s of list) {
    const entry = per.get(s.collectionId) ?? { id: s.collectionId, name: s.collectionName, upgrades: 0, fills: 0 };
    if (s.kind === "upgrade") entry.upgrades += 1;
    else entry.fills += 1;
    per.set(s.collectionId, entry);
  }
  return {
    upgrades: list.filter((s) => s.kind === "upgrade").length,
    fills: list.filter((s) => s.kind === "fill").length,
    collections: [...per.values()],
  };
}

// A suggestion is worked out afresh on every request; one that no longer applies (or never
// was the caller's) is simply not there.
const stale = () => new ApiError(404, "not_found", "that suggestion no longer applies");

async function dismiss(db: Db, userId: string, pairs: Array<{ slotId: string; copyId: string }>) {
  const now = nowIso();
  for (const p of pairs)
    await db
      .insertInto("allocation_dismissals")
      .values({ user_id: userId, slot_id: p.slotId, copy_id: p.copyId, created_at: now })
      .onConflict((oc) => oc.doNothing())
      .execute();
}

/** Keeps the copy in the pocket: the offered copy is not suggested for this pocket again. */
export async function keep(db: Db, userId: string, id: string) {
  return db.transaction().execute(async (trx) => {
    const s = (await suggestions(trx, userId)).find((x) => x.id === id);
    if (!s) throw stale();
    await dismiss(trx, userId, [{ slotId: s.slotId, copyId: s.better.id }]);
    return { applied: 1 };
  });
}

/** Declines the given fill suggestions (by pocket). */
export async function dismissFills(db: Db, userId: string, slotIds: string[]) {
  return db.transaction().execute(async (trx) => {
    const wanted = new Set(slotIds);
    const fills = (await suggestions(trx, userId)).filter((s) => s.kind === "fill" && wanted.has(s.slotId));
    await dismiss(
      trx,
      userId,
      fills.map((s) => ({ slotId: s.slotId, copyId: s.better.id })),
    );
    return { applied: fills.length };
  });
}

/** Moves one unit of a lot to a binder: a single copy moves, a larger lot is split. */
async function moveOne(trx: Db, userId: string, batchId: string, copyId: string, binderId: string | null) {
  const copy = await trx
    .selectFrom("copies")
    .selectAll()
    .where("id", "=", copyId)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!copy || copy.quantity - copy.reserved_quantity < 1) throw stale();
  if (copy.quantity > 1) return (await moveUnits(trx as Trx, userId, batchId, copy, 1, binderId)).moved;
  const moved = { ...copy, binder_id: binderId, updated_at: nowIso() };
  await saveCopy(trx as Trx, userId, batchId, "move", copy, moved);
  return moved;
}

/**
 * Puts the better copy into the pocket and the copy it replaces where the better one came
 * from. Rows are read afresh for each move, so several suggestions on one lot never move more
 * copies than the lot holds.
 */
async function apply(trx: Db, userId: string, s: Suggestion) {
  const batchId = newId();
  const from = s.better.binder_id;
  const placed = await moveOne(trx, userId, batchId, s.better.id, s.binderId);
  if (s.current) await moveOne(trx, userId, batchId, s.current.id, from);
  await trx
    .updateTable("binder_slots")
    .set({ copy_id: placed.id })
    .where("id", "=", s.slotId)
    .where("binder_id", "=", s.binderId)
    .execute();
}

export async function swap(db: Db, userId: string, id: string) {
  return db.transaction().execute(async (trx) => {
    const s = (await suggestions(trx, userId)).find((x) => x.id === id);
    if (!s) throw stale();
    await apply(trx, userId, s);
    return { applied: 1 };
  });
}

/** Applies every upgrade at once (fills wait for the user, one by one). */
export async function swapAll(db: Db, userId: string) {
  return db.transaction().execute(async (trx) => {
    const list = (await suggestions(trx, userId)).filter((s) => s.kind === "upgrade");
    for (const s of list) await apply(trx, userId, s);
    return { applied: list.length };
  });
}
