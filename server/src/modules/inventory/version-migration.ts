import { PostgresAdapter, sql, type Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// A counter per user that moves whenever any of the user's copies is added, changed or
// removed, by whichever part of the server writes them. Answers derived from the whole
// collection (dashboard totals, badge progress) are kept with the version they were computed
// at, and computed again only once it moved. Triggers keep the counter, so no writer can
// forget it, and it holds across several server processes sharing one database.
export const collectionVersionsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("collection_versions")
      .addColumn("user_id", "text", (c) => ownedByUser(c).primaryKey())
      .addColumn("version", "integer", required)
      .execute();
    // Deleting an account cascades into its copies; the version row goes with the account,
    // and a bump for a user who no longer exists would break the foreign key.
    const bump = (who: string) => `insert into collection_versions (user_id, version)
       select ${who}.user_id, 1 where exists (select 1 from users where id = ${who}.user_id)
       on conflict (user_id) do update set version = collection_versions.version + 1`;
    if (db.getExecutor().adapter instanceof PostgresAdapter) {
      await sql
        .raw(`create function bump_collection_version() returns trigger language plpgsql as $$
          begin
            if tg_op <> 'INSERT' then ${bump("old")}; end if;
            if tg_op <> 'DELETE' and (tg_op = 'INSERT' or new.user_id <> old.user_id) then ${bump("new")}; end if;
            return null;
          end $$`)
        .execute(db);
      await sql
        .raw(`create trigger copies_collection_version after insert or update or delete on copies
              for each row execute function bump_collection_version()`)
        .execute(db);
      return;
    }
    await sql.raw(`create trigger copies_version_insert after insert on copies begin ${bump("new")}; end`).execute(db);
    await sql
      .raw(`create trigger copies_version_update after update on copies begin
              ${bump("old")};
              ${bump("new")};
            end`)
      .execute(db);
    await sql.raw(`create trigger copies_version_delete after delete on copies begin ${bump("old")}; end`).execute(db);
  },
};
