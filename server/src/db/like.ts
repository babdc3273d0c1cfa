import { sql, type RawBuilder } from "kysely";

/**
 * "column contains text", ignoring case, with the user's text taken literally: `%`, `_` and
 * `\` are escaped, and the escape character is named, because SQLite has no default one
 * (PostgreSQL's is the same backslash). Both sides are lowered by the database, since
 * PostgreSQL's `like` minds case where SQLite's does not.
 */
export function likeContains(column: string, text: string): RawBuilder<boolean> {
  const pattern = `%${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
  return sql<boolean>`lower(${sql.ref(column)}) like lower(${pattern}) escape '\\'`;
}
