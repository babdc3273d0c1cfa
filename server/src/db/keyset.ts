import { type RawBuilder, type SqlBool, sql } from "kysely";
import type { TimeCursor } from "../http/util";

/**
 * The rows after a cursor in a list sorted by `timeColumn` and then `idColumn`, both
 * descending: older rows, or rows of the same time with a smaller id.
 */
export function olderThan(timeColumn: string, idColumn: string, after: TimeCursor): RawBuilder<SqlBool> {
  const time = sql.ref(timeColumn);
  return sql<SqlBool>`(${time} < ${after.t} or (${time} = ${after.t} and ${sql.ref(idColumn)} < ${after.id}))`;
}
