import type { DB } from "../../db/database";
import type { OpeningPullTable, OpeningTable } from "../../db/schema";
import { olderThan } from "../../db/keyset";
import { notFound } from "../../http/errors";
import type { TimeCursor } from "../../http/util";
import type { Trx } from "../inventory/service";

// The openings and their pulls. Writes and the user's own lists are bound to the user; pull
// rates read every user's openings of a set, without anything that names who opened them.

const PRODUCTS_SHOWN = 50;
const PLACES_SHOWN = 12;

export class OpeningRepository {
  constructor(private readonly db: DB) {}

  async own(db: DB | Trx, userId: string, id: string): Promise<OpeningTable> {
    const row = await db
      .selectFrom("openings")
      .selectAll()
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!row) throw notFound("no such opening");
    return row;
  }

  async insert(trx: Trx, opening: OpeningTable, pulls: OpeningPullTable[]): Promise<void> {
    await trx.insertInto("openings").values(opening).execute();
    await trx.insertInto("opening_pulls").values(pulls).execute();
  }

  async update(userId: string, id: string, changes: Partial<OpeningTable>): Promise<void> {
    await this.db.updateTable("openings").set(changes).where("id", "=", id).where("user_id", "=", userId).execute();
  }

  async remove(userId: string, id: string): Promise<void> {
    await this.db.deleteFrom("openings").where("id", "=", id).where("user_id", "=", userId).execute();
  }

  list(userId: string, q: { setId?: string; after: TimeCursor | null; limit: number }) {
    let query = this.db.selectFrom("openings").selectAll().where("user_id", "=", userId);
    if (q.setId) query = query.where("set_id", "=", q.setId);
    if (q.after) query = query.where(olderThan("created_at", "id", q.after));
    return query
      .orderBy("created_at", "desc")
      .orderBy("id", "desc")
      .limit(q.limit + 1)
      .execute();
  }

  allOf(userId: string) {
    return this.db.selectFrom("openings").selectAll().where("user_id", "=", userId).execute();
  }

  pulls(openingIds: string[]) {
    if (!openingIds.length) return Promise.resolve([]);
    return this.db
      .selectFrom("opening_pulls")
      .innerJoin("items", "items.id", "opening_pulls.item_id")
      .select([
        "opening_pulls.opening_id",
        "opening_pulls.idx",
        "opening_pulls.item_id",
        "opening_pulls.variant",
        "opening_pulls.quantity",
        "opening_pulls.copy_id",
        "items.name",
        "items.number",
        "items.rarity",
        "items.usd",
        "items.eur",
        "items.variants",
        "items.release_date",
      ])
      .where("opening_pulls.opening_id", "in", openingIds)
      .orderBy("opening_pulls.opening_id")
      .orderBy("opening_pulls.idx")
      .execute();
  }

  /** Names of the products and sets the openings refer to. */
  async names(itemIds: string[], setIds: string[]) {
    const items = itemIds.length
      ? await this.db
          .selectFrom("items")
          .select(["id", "name"])
          .where("id", "in", [...new Set(itemIds)])
          .execute()
      : [];
    const sets = setIds.length
      ? await this.db
          .selectFrom("sets")
          .select(["id", "name"])
          .where("id", "in", [...new Set(setIds)])
          .execute()
      : [];
    return {
      item: new Map(items.map((i) => [i.id, i.name])),
      set: new Map(sets.map((s) => [s.id, s.name])),
    };
  }

  item(db: DB | Trx, id: string) {
    return db.selectFrom("items").select(["id", "kind", "set_id", "variants"]).where("id", "=", id).executeTakeFirst();
  }

  ownedSealed(userId: string) {
    return this.db
      .selectFrom("copies")
      .innerJoin("items", "items.id", "copies.item_id")
      .innerJoin("sets", "sets.id", "items.set_id")
      .select([
        "copies.id as copy_id",
        "copies.quantity",
        "copies.reserved_quantity",
        "items.id as item_id",
        "items.name",
        "items.product_type",
        "sets.id as set_id",
        "sets.name as set_name",
      ])
      .where("copies.user_id", "=", userId)
      .where("items.kind", "=", "sealed")
      .where((eb) => eb("copies.quantity", ">", eb.ref("copies.reserved_quantity")))
      .orderBy("items.name")
      .execute();
  }

  products(q: { setId?: string; nameNorm?: string }) {
    let query = this.db
      .selectFrom("items")
      .innerJoin("sets", "sets.id", "items.set_id")
      .select(["items.id", "items.name", "items.product_type", "sets.id as set_id", "sets.name as set_name"])
      .where("items.kind", "=", "sealed");
    if (q.setId) query = query.where("items.set_id", "=", q.setId);
    if (q.nameNorm) query = query.where("items.name_norm", "like", `%${q.nameNorm.replace(/[%_\\]/g, "")}%`);
    return query.orderBy("items.release_date", "desc").orderBy("items.id").limit(PRODUCTS_SHOWN).execute();
  }

  places(userId: string) {
    return this.db
      .selectFrom("openings")
      .select((eb) => ["place", eb.fn.countAll<number>().as("count")])
      .where("user_id", "=", userId)
      .where("place", "is not", null)
      .groupBy("place")
      .orderBy("count", "desc")
      .limit(PLACES_SHOWN)
      .execute();
  }

  /** The user's latest opening of the product or set, to fill a new one from. */
  latestOf(userId: string, q: { productItemId?: string; setId?: string }) {
    let query = this.db.selectFrom("openings").selectAll().where("user_id", "=", userId);
    if (q.productItemId) query = query.where("product_item_id", "=", q.productItemId);
    else if (q.setId) query = query.where("set_id", "=", q.setId);
    return query.orderBy("created_at", "desc").limit(1).executeTakeFirst();
  }

  async rates(setId: string) {
    const openings = await this.db
      .selectFrom("openings")
      .select((eb) => eb.fn.countAll<number>().as("count"))
      .where("set_id", "=", setId)
      .executeTakeFirst();
    const byRarity = await this.db
      .selectFrom("opening_pulls")
      .innerJoin("openings", "openings.id", "opening_pulls.opening_id")
      .innerJoin("items", "items.id", "opening_pulls.item_id")
      .select((eb) => ["items.rarity", eb.fn.sum<number>("opening_pulls.quantity").as("pulls")])
      .where("openings.set_id", "=", setId)
      .groupBy("items.rarity")
      .execute();
    return { openings: Number(openings?.count ?? 0), byRarity };
  }
}
