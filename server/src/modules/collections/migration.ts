import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Collections with their rules and counting options, the hand-picked cards, the user's picks
// for copies that fit several collections, set goals and declined upgrade suggestions.
export const collectionsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("collections")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("name", "text", required)
      .addColumn("description", "text")
      .addColumn("pinned", "integer", required)
      .addColumn("status", "text", required)
      .addColumn("upcoming_start", "text")
      .addColumn("rules_json", "text", required)
      .addColumn("completion_level", "text", required)
      .addColumn("lang_filter", "text", required)
      .addColumn("include_jumbo", "integer", required)
      .addColumn("include_error_prints", "integer", required)
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema.createIndex("collections_user").on("collections").columns(["user_id", "created_at"]).execute();
    // Upcoming collections are turned active by the day's job.
    await db.schema.createIndex("collections_start").on("collections").columns(["status", "upcoming_start"]).execute();
    await db.schema
      .createTable("collection_cards")
      .addColumn("collection_id", "text", (c) => c.notNull().references("collections.id").onDelete("cascade"))
      .addColumn("item_id", "text", (c) => c.notNull().references("items.id"))
      .addColumn("kind", "text", required)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("collection_cards_pk", ["collection_id", "item_id"])
      .execute();
    await db.schema
      .createTable("collection_picks")
      .addColumn("copy_id", "text", (c) => c.primaryKey().references("copies.id").onDelete("cascade"))
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("collection_id", "text", (c) => c.notNull().references("collections.id").onDelete("cascade"))
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("collection_picks_user").on("collection_picks").column("user_id").execute();
    await db.schema.createIndex("collection_picks_collection").on("collection_picks").column("collection_id").execute();
    await db.schema
      .createTable("set_goals")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("set_id", "text", required)
      .addColumn("level", "text", required)
      .addColumn("updated_at", "text", required)
      .addPrimaryKeyConstraint("set_goals_pk", ["user_id", "set_id"])
      .execute();
    await db.schema
      .createTable("allocation_dismissals")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("slot_id", "text", required)
      .addColumn("copy_id", "text", required)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("allocation_dismissals_pk", ["user_id", "slot_id", "copy_id"])
      .execute();
    // Binders that follow a collection are found from the collection when it merges or goes.
    await db.schema.createIndex("binders_collection").on("binders").column("collection_id").execute();
  },
};
