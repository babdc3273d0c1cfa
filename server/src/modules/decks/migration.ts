import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Decks and their cards, and the cards a user no longer wants offered as extras.
export const decksMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("decks")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("name", "text", required)
      .addColumn("format", "text", required)
      .addColumn("description", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema.createIndex("decks_user").on("decks").columns(["user_id", "updated_at"]).execute();
    await db.schema
      .createTable("deck_cards")
      .addColumn("deck_id", "text", (c) => c.notNull().references("decks.id").onDelete("cascade"))
      .addColumn("item_id", "text", required)
      .addColumn("count", "integer", required)
      .addColumn("position", "integer", required)
      .addPrimaryKeyConstraint("deck_cards_pk", ["deck_id", "item_id"])
      .execute();
    await db.schema
      .createTable("extras_dismissals")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("item_id", "text", required)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("extras_dismissals_pk", ["user_id", "item_id"])
      .execute();
  },
};
