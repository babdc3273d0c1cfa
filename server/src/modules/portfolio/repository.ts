import { type RawBuilder, type SqlBool, sql } from "kysely";
import type { TimelineKind } from "@quorvel/domain";
import type { DB } from "../../db/database";
import type { CopyTable } from "../../db/schema";
import { olderThan } from "../../db/keyset";
import type { TimeCursor } from "../../http/util";
import { VALUED_LOT_COLUMNS } from "../inventory/value";

// What the portfolio reads: the user's copies and disposals with their items, and the
// journal of changes behind the timeline. Every query is bound to the user.

// Long id lists are read in slices so that no database meets its parameter limit.
const ID_CHUNK = 500;

/** The journal's kinds of change, grouped the way the timeline filters them. */
const KIND_GROUPS: Record<Exclude<TimelineKind, "changed">, (kind: string) => boolean> = {
  acquired: (k) => k === "add",
  disposed: (k) => k.startsWith("dispose:") || k === "complete",
  removed: (k) => k === "delete",
};

export function timelineKind(kind: string): TimelineKind {
  for (const [group, test] of Object.entries(KIND_GROUPS)) if (test(kind)) return group as TimelineKind;
  return "changed";
}

export class PortfolioRepository {
  constructor(private readonly db: DB) {}

  /** Every lot the user holds, with what valuing it needs. */
  holdings(userId: string) {
    return this.db
      .selectFrom("copies")
      .innerJoin("items", "items.id", "copies.item_id")
      .innerJoin("sets", "sets.id", "items.set_id")
      .select([
        ...VALUED_LOT_COLUMNS,
        "copies.id",
        "copies.item_id",
        "copies.language",
        "copies.acquired_how",
        "copies.acquired_at",
        "copies.created_at",
        "items.name",
        "items.number",
        "items.kind",
        "items.eur",
        "items.set_id",
        "sets.name as set_name",
      ])
      .where("copies.user_id", "=", userId)
      .execute();
  }

  async disposals(userId: string) {
    const rows = await this.db
      .selectFrom("disposals")
      .innerJoin("items", "items.id", "disposals.item_id")
      .innerJoin("sets", "sets.id", "items.set_id")
      .select([
        "disposals.id",
        "disposals.item_id",
        "disposals.kind",
        "disposals.status",
        "disposals.quantity",
        "disposals.price",
        "disposals.currency",
        "disposals.at",
        "disposals.copy_snapshot",
        "disposals.created_at",
        "items.name",
        "items.variants",
        "items.rarity",
        "items.release_date",
        "sets.name as set_name",
      ])
      .where("disposals.user_id", "=", userId)
      .orderBy("disposals.at", "desc")
      .orderBy("disposals.created_at", "desc")
      .execute();
    return rows.map(({ copy_snapshot, ...r }) => ({ ...r, copy: JSON.parse(copy_snapshot) as CopyTable }));
  }

  /** A page of the journal, newest first, narrowed to one kind of change. */
  async journal(userId: string, q: { kind?: TimelineKind; year?: number; after: TimeCursor | null; limit: number }) {
    let query = this.db
      .selectFrom("inventory_events")
      .select(["id", "kind", "copy_id", "before_json", "after_json", "created_at", "undone_at"])
      .where("user_id", "=", userId);
    if (q.kind) query = query.where(kindCondition(q.kind));
    if (q.year !== undefined)
      query = query.where("created_at", ">=", `${q.year}-01-01`).where("created_at", "<", `${q.year + 1}-01-01`);
    if (q.after) query = query.where(olderThan("created_at", "id", q.after));
    return query
      .orderBy("created_at", "desc")
      .orderBy("id", "desc")
      .limit(q.limit + 1)
      .execute();
  }

  async journalKinds(userId: string) {
    return this.db
      .selectFrom("inventory_events")
      .select((eb) => ["kind", eb.fn.countAll<number>().as("count")])
      .where("user_id", "=", userId)
      .groupBy("kind")
      .execute();
  }

  async journalYears(userId: string) {
    return this.db
      .selectFrom("inventory_events")
      .select((eb) => [sql<string>`substr(created_at, 1, 4)`.as("year"), eb.fn.countAll<number>().as("count")])
      .where("user_id", "=", userId)
      .groupBy(sql`substr(created_at, 1, 4)`)
      .execute();
  }

  async itemsById(ids: string[]) {
    const unique = [...new Set(ids)];
    const found = new Map<string, { name: string; set_id: string; set_name: string }>();
    for (let i = 0; i < unique.length; i += ID_CHUNK) {
      const rows = await this.db
        .selectFrom("items")
        .innerJoin("sets", "sets.id", "items.set_id")
        .select(["items.id", "items.name", "items.set_id", "sets.name as set_name"])
        .where("items.id", "in", unique.slice(i, i + ID_CHUNK))
        .execute();
      for (const r of rows) found.set(r.id, r);
    }
    return found;
  }

  /** The sets the user owns cards of, with how many distinct cards of each. */
  async setCompletion(userId: string) {
    return this.db
      .selectFrom("copies")
      .innerJoin("items", "items.id", "copies.item_id")
      .innerJoin("sets", "sets.id", "items.set_id")
      .select((eb) => [
        "sets.id",
        "sets.name",
        "sets.card_count",
        eb.fn.count<number>("copies.item_id").distinct().as("owned"),
      ])
      .where("copies.user_id", "=", userId)
      .where("items.kind", "=", "card")
      .groupBy(["sets.id", "sets.name", "sets.card_count"])
      .execute();
  }
}

/** The same groups as `KIND_GROUPS`, as a condition on the journal's kind column. */
function kindCondition(kind: TimelineKind): RawBuilder<SqlBool> {
  const k = sql.ref("kind");
  const acquired = sql<SqlBool>`${k} = 'add'`;
  const disposed = sql<SqlBool>`(${k} like 'dispose:%' or ${k} = 'complete')`;
  const removed = sql<SqlBool>`${k} = 'delete'`;
  switch (kind) {
    case "acquired":
      return acquired;
    case "disposed":
      return disposed;
    case "removed":
      return removed;
    default:
      return sql<SqlBool>`not (${acquired} or ${disposed} or ${removed})`;
  }
}
