import type { ImportRowStatus } from "@quorvel/domain";
import type { DB } from "../../db/database";
import type { ImportRowTable, ImportTable } from "../../db/schema";
import { notFound } from "../../http/errors";
import type { Trx } from "../inventory/service";

// The imports and their rows. Every read and write is bound to the importing user.

/** Rows are written in slices that keep each statement under the database's parameter limit. */
const INSERT_CHUNK = 40;
const UNDOABLE_SHOWN = 10;

export const PROBLEM_STATUSES: ImportRowStatus[] = ["unmatched", "error"];

export class ImportRepository {
  constructor(private readonly db: DB) {}

  async own(db: DB | Trx, userId: string, id: string): Promise<ImportTable> {
    const row = await db
      .selectFrom("imports")
      .selectAll()
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .executeTakeFirst();
    if (!row) throw notFound("no such import");
    return row;
  }

  async insert(trx: Trx, record: ImportTable, rows: ImportRowTable[]): Promise<void> {
    await trx.insertInto("imports").values(record).execute();
    for (let i = 0; i < rows.length; i += INSERT_CHUNK)
      await trx
        .insertInto("import_rows")
        .values(rows.slice(i, i + INSERT_CHUNK))
        .execute();
  }

  async counts(db: DB | Trx, importId: string): Promise<Record<string, number>> {
    const rows = await db
      .selectFrom("import_rows")
      .select((eb) => ["status", eb.fn.countAll<number>().as("count")])
      .where("import_id", "=", importId)
      .groupBy("status")
      .execute();
    return Object.fromEntries(rows.map((r) => [r.status, Number(r.count)]));
  }

  rows(importId: string, q: { statuses: string[] | null; afterIdx: number; limit: number }) {
    let query = this.db
      .selectFrom("import_rows")
      .selectAll()
      .where("import_id", "=", importId)
      .where("idx", ">", q.afterIdx);
    if (q.statuses) query = query.where("status", "in", q.statuses);
    return query
      .orderBy("idx")
      .limit(q.limit + 1)
      .execute();
  }

  async row(trx: Trx, importId: string, idx: number): Promise<ImportRowTable> {
    const row = await trx
      .selectFrom("import_rows")
      .selectAll()
      .where("import_id", "=", importId)
      .where("idx", "=", idx)
      .executeTakeFirst();
    if (!row) throw notFound("no such row");
    return row;
  }

  async saveRow(trx: Trx, row: ImportRowTable): Promise<void> {
    const { import_id, idx, ...rest } = row;
    await trx.updateTable("import_rows").set(rest).where("import_id", "=", import_id).where("idx", "=", idx).execute();
  }

  /** The rows a commit adds, in file order. */
  committable(trx: Trx, importId: string) {
    return trx
      .selectFrom("import_rows")
      .selectAll()
      .where("import_id", "=", importId)
      .where("status", "in", ["matched", "check"])
      .orderBy("idx")
      .execute();
  }

  async update(trx: Trx, id: string, changes: Partial<ImportTable>): Promise<void> {
    await trx.updateTable("imports").set(changes).where("id", "=", id).execute();
  }

  undoable(userId: string) {
    return this.db
      .selectFrom("imports")
      .selectAll()
      .where("user_id", "=", userId)
      .where("status", "=", "committed")
      .orderBy("created_at", "desc")
      .limit(UNDOABLE_SHOWN)
      .execute();
  }

  async items(ids: string[]) {
    if (!ids.length)
      return new Map<string, { name: string; number: string | null; set_name: string; variants: string }>();
    const rows = await this.db
      .selectFrom("items")
      .innerJoin("sets", "sets.id", "items.set_id")
      .select(["items.id", "items.name", "items.number", "items.variants", "sets.name as set_name"])
      .where("items.id", "in", [...new Set(ids)])
      .execute();
    return new Map(rows.map((r) => [r.id, r]));
  }
}
