import type { Migration } from "kysely";
import { bytesType, type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Reactions and photos of chat messages. Never edit this migration once released: add a new one.

export const chatMediaMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("message_reactions")
      .addColumn("message_id", "text", (c) => c.notNull().references("messages.id").onDelete("cascade"))
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("emoji", "text", required)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("message_reactions_pk", ["message_id", "user_id"])
      .execute();
    // Photos are uploaded first and then attached to the message that sends them; the
    // stored bytes are the re-encoded picture, never the upload as it came.
    await db.schema
      .createTable("chat_photos")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("conversation_id", "text", (c) => c.notNull().references("conversations.id").onDelete("cascade"))
      .addColumn("uploader_id", "text", ownedByUser)
      .addColumn("message_id", "text")
      .addColumn("width", "integer", required)
      .addColumn("height", "integer", required)
      .addColumn("image", bytesType(db), required)
      .addColumn("thumb", bytesType(db), required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createIndex("chat_photos_conversation")
      .on("chat_photos")
      .columns(["conversation_id", "message_id"])
      .execute();
    await db.schema.createIndex("chat_photos_message").on("chat_photos").column("message_id").execute();
  },
};
