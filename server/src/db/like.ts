import { sql, type RawBuilder } from "kysely";

/**
 * "column contains text" with the user's text taken literally: `%`, `_` and `\` are escaped,
 * and the escape character is named, because SQLite has no default one (PostgreSQL's is the
 * same backslash, so the condition means the same on both).
 */
export function likeContains(column: string, text: string): RawBuilder<boolean> {
  const pattern = `%${text.replace(/[\\%_]/g, (c) => `\\${c}`)}%`;
  return sql<boolean>`${sql.ref(column)} like ${pattern} escape '\\'`;
}
