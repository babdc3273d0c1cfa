import { json } from "../../http/util";
import type { Db } from "../binders/repository";
import { OPEN_DEAL_STATUSES, type DealLine } from "../deals/repository";
import { isActive, specOf } from "./repository";
import { wantedItemIds } from "./rules";
import type { CollectionTable } from "./tables";

// Which collection each owned copy belongs to. A copy goes to the one active collection that
// wants its card; a copy that fits several waits in "Unsorted" until the user picks one. A
// copy no active collection wants may stay with a paused or upcoming one that wants it.

export interface Assignment {
  /** Copies (summed quantities) assigned to each collection. */
  copyCount: Map<string, number>;
  /** Copies on their way to the user in open deals, per collection that will take them. */
  incomingCount: Map<string, number>;
  unsorted: { copyCount: number; incomingCount: number; needsChoice: number; itemIds: string[] };
  /** Per copy id: the collections it fits and the one it is assigned to. */
  fits: Map<string, string[]>;
  assigned: Map<string, string | null>;
}

/** The collections among `candidates` that an item goes to: the active ones first. */
function fitting(collections: CollectionTable[], wanting: string[]): string[] {
  const active = new Set(collections.filter(isActive).map((c) => c.id));
  const first = wanting.filter((id) => active.has(id));
  return first.length ? first : wanting;
}

export async function assignCopies(db: Db, userId: string, collections: CollectionTable[]): Promise<Assignment> {
  const copies = await db
    .selectFrom("copies")
    .innerJoin("items", "items.id", "copies.item_id")
    .select(["copies.id", "copies.item_id", "copies.quantity"])
    .where("copies.user_id", "=", userId)
    .where("copies.quantity", ">", 0)
    .where("items.kind", "=", "card")
    .execute();
  const wantingCopy = new Map<string, string[]>();
  for (const c of collections) {
    const rows = await db
      .selectFrom("copies")
      .select("id")
      .where("user_id", "=", userId)
      .where("quantity", ">", 0)
      .where("item_id", "in", wantedItemIds(db, specOf(c)))
      .execute();
    for (const r of rows) wantingCopy.set(r.id, [...(wantingCopy.get(r.id) ?? []), c.id]);
  }
  const picks = new Map(
    (
      await db
        .selectFrom("collection_picks")
        .select(["copy_id", "collection_id"])
        .where("user_id", "=", userId)
        .execute()
    ).map((p) => [p.copy_id, p.collection_id]),
  );
  const copyCount = new Map<string, number>();
  const fits = new Map<string, string[]>();
  const assigned = new Map<string, string | null>();
  const unsorted = { copyCount: 0, incomingCount: 0, needsChoice: 0, itemIds: [] as string[] };
  for (const copy of copies) {
    const list = fitting(collections, wantingCopy.get(copy.id) ?? []);
    const pick = picks.get(copy.id);
    const to = pick && list.includes(pick) ? pick : list.length === 1 ? list[0] : null;
    fits.set(copy.id, list);
    assigned.set(copy.id, to);
    if (to) copyCount.set(to, (copyCount.get(to) ?? 0) + copy.quantity);
    else {
      unsorted.copyCount += copy.quantity;
      unsorted.itemIds.push(copy.item_id);
      if (list.length > 1) unsorted.needsChoice += copy.quantity;
    }
  }

  // Cards bought in open deals go where a copy of them would go once it arrives.
  const deals = await db
    .selectFrom("deals")
    .select("lines_json")
    .where("buyer_id", "=", userId)
    .where("status", "in", [...OPEN_DEAL_STATUSES])
    .execute();
  const lines = deals.flatMap((d) => json<DealLine[]>(d.lines_json, []));
  const incomingCount = new Map<string, number>();
  if (lines.length) {
    const itemIds = [...new Set(lines.map((l) => l.itemId))];
    const wantingItem = new Map<string, string[]>();
    for (const c of collections) {
      const rows = await db
        .selectFrom("items")
        .select("id")
        .where("id", "in", itemIds)
        .where("id", "in", wantedItemIds(db, specOf(c)))
        .execute();
      for (const r of rows) wantingItem.set(r.id, [...(wantingItem.get(r.id) ?? []), c.id]);
    }
    for (const line of lines) {
      const list = fitting(collections, wantingItem.get(line.itemId) ?? []);
      if (list.length === 1) incomingCount.set(list[0], (incomingCount.get(list[0]) ?? 0) + line.quantity);
      else unsorted.incomingCount += line.quantity;
    }
  }
  return { copyCount, incomingCount, unsorted, fits, assigned };
}
