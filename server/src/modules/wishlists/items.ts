import type { Kysely, Transaction } from "kysely";
import type { CatalogItem } from "@quorvel/domain";
import type { Database } from "../../db/schema";
import { itemView } from "../catalog/views";
import "./tables";

type Db = Kysely<Database> | Transaction<Database>;

// SQLite takes a bounded number of parameters per statement; long id lists go in chunks.
const IN_CHUNK = 500;

export async function inChunks<T>(ids: readonly string[], read: (chunk: string[]) => Promise<T[]>): Promise<T[]> {
  const out: T[] = [];
  for (let i = 0; i < ids.length; i += IN_CHUNK) out.push(...(await read(ids.slice(i, i + IN_CHUNK))));
  return out;
}

/** Catalogue views of the given items by id; unknown ids are absent from the map. */
export async function itemViews(db: Db, ids: readonly string[]): Promise<Map<string, CatalogItem>> {
  const unique = [...new Set(ids)];
  if (!unique.length) return new Map();
  const rows = await inChunks(unique, (chunk) => db.selectFrom("items").selectAll().where("id", "in", chunk).execute());
  const setIds = [...new Set(rows.map((r) => r.set_id))];
  const sets = await inChunks(setIds, (chunk) =>
    db.selectFrom("sets").select(["id", "name"]).where("id", "in", chunk).execute(),
  );
  const setNames = new Map(sets.map((s) => [s.id, s.name]));
  return new Map(rows.map((r) => [r.id, itemView(r, setNames.get(r.set_id) ?? r.set_id) as CatalogItem]));
}

/**
 * Copies the user owns, by item and by item and printing (`itemId|variant`). Copies promised
 * in a pending sale still count: they are the user's until the sale completes.
 */
export async function ownedCounts(db: Db, userId: string, itemIds?: readonly string[]) {
  const query = db
    .selectFrom("copies")
    .select(["item_id", "variant", (eb) => eb.fn.sum<number>("quantity").as("quantity")])
    .where("user_id", "=", userId)
    .groupBy(["item_id", "variant"]);
  const rows = itemIds
    ? await inChunks([...new Set(itemIds)], (chunk) => query.where("item_id", "in", chunk).execute())
    : await query.execute();
  const byItem = new Map<string, number>();
  const byPrinting = new Map<string, number>();
  for (const r of rows) {
    const n = Number(r.quantity);
    byItem.set(r.item_id, (byItem.get(r.item_id) ?? 0) + n);
    byPrinting.set(`${r.item_id}|${r.variant}`, n);
  }
  return {
    of: (itemId: string, variant?: string | null) =>
      variant ? (byPrinting.get(`${itemId}|${variant}`) ?? 0) : (byItem.get(itemId) ?? 0),
  };
}
