import type { DB } from "../../db/database";
import type { OwnedRecordTableName } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";

interface OwnedRow {
  id: string;
  data: string;
  is_default: number;
  created_at: string;
  updated_at: string;
}

/**
 * A user's own records in one table (addresses, payment methods, meetup spots, alerts).
 * Every query is bound to the user, so another user's id is simply not found.
 */
export class OwnedRepository {
  constructor(
    private readonly db: DB,
    private readonly table: OwnedRecordTableName,
    private readonly max: number,
    private readonly hasDefault: boolean,
  ) {}

  private async clearDefault(db: DB, userId: string): Promise<void> {
    await db.updateTable(this.table).set({ is_default: 0 }).where("user_id", "=", userId).execute();
  }

  view(row: OwnedRow) {
    return {
      ...json<Record<string, unknown>>(row.data, {}),
      id: row.id,
      ...(this.hasDefault ? { isDefault: row.is_default === 1 } : {}),
      createdAt: row.created_at,
      updatedAt: row.updated_at,
    };
  }

  async list(userId: string) {
    const rows = await this.db
      .selectFrom(this.table)
      .selectAll()
      .where("user_id", "=", userId)
      .orderBy("is_default", "desc")
      .orderBy("created_at")
      .execute();
    return rows.map((r) => this.view(r));
  }

  async create(userId: string, data: Record<string, unknown>, isDefault: boolean | undefined) {
    const { table, max } = this;
    const now = nowIso();
    const row = await this.db.transaction().execute(async (trx) => {
      const count = await trx
        .selectFrom(table)
        .select((eb) => eb.fn.countAll<number>().as("n"))
        .where("user_id", "=", userId)
        .executeTakeFirstOrThrow();
      if (Number(count.n) >= max)
        throw new ApiError(409, `too_many_${table}`, `at most ${max} entries`, { limit: max });
      // The first entry becomes the default, so there is always one to prefill forms with.
      const makeDefault = this.hasDefault && (isDefault === true || Number(count.n) === 0);
      if (makeDefault) await this.clearDefault(trx, userId);
      const values = {
        id: newId(),
        user_id: userId,
        data: JSON.stringify(data),
        is_default: makeDefault ? 1 : 0,
        created_at: now,
        updated_at: now,
      };
      await trx.insertInto(table).values(values).execute();
      return values;
    });
    return this.view(row);
  }

  async replace(userId: string, id: string, data: Record<string, unknown>, isDefault: boolean | undefined) {
    const { table } = this;
    const now = nowIso();
    const row = await this.db.transaction().execute(async (trx) => {
      const current = await trx
        .selectFrom(table)
        .selectAll()
        .where("id", "=", id)
        .where("user_id", "=", userId)
        .executeTakeFirst();
      if (!current) throw notFound();
      const makeDefault = this.hasDefault && isDefault === true;
      if (makeDefault) await this.clearDefault(trx, userId);
      const next = {
        ...current,
        data: JSON.stringify(data),
        is_default: makeDefault ? 1 : current.is_default,
        updated_at: now,
      };
      await trx
        .updateTable(table)
        .set({ data: next.data, is_default: next.is_default, updated_at: now })
        .where("id", "=", id)
        .execute();
      return next;
    });
    return this.view(row);
  }

  async remove(userId: string, id: string): Promise<void> {
    const { table } = this;
    await this.db.transaction().execute(async (trx) => {
      const current = await trx
        .selectFrom(table)
        .selectAll()
        .where("id", "=", id)
        .where("user_id", "=", userId)
        .executeTakeFirst();
      if (!current) throw notFound();
      await trx.deleteFrom(table).where("id", "=", id).execute();
      // Removing the default hands the role to the oldest remaining entry.
      if (this.hasDefault && current.is_default === 1) {
        const next = await trx
          .selectFrom(table)
          .select("id")
          .where("user_id", "=", userId)
          .orderBy("created_at")
          .executeTakeFirst();
        if (next) await trx.updateTable(table).set({ is_default: 1 }).where("id", "=", next.id).execute();
      }
    });
  }

  async makeDefault(userId: string, id: string): Promise<void> {
    const { table } = this;
    await this.db.transaction().execute(async (trx) => {
      const current = await trx
        .selectFrom(table)
        .select("id")
        .where("id", "=", id)
        .where("user_id", "=", userId)
        .executeTakeFirst();
      if (!current) throw notFound();
      await this.clearDefault(trx, userId);
      await trx.updateTable(table).set({ is_default: 1, updated_at: nowIso() }).where("id", "=", id).execute();
    });
  }
}
