import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Friends, profile codes, shared links and challenges. Never edit this migration once
// released: add a new one.

export const friendsMigration: Migration = {
  async up(db: MigrationDb) {
    // One row per pair of users, keyed `low:high` by their ids, so that two requests sent at
    // the same moment meet in one row and become a friendship instead of two requests.
    await db.schema
      .createTable("friend_links")
      .addColumn("pair_key", "text", (c) => c.primaryKey())
      .addColumn("low_id", "text", ownedByUser)
      .addColumn("high_id", "text", ownedByUser)
      .addColumn("low_asked", "integer", required)
      .addColumn("high_asked", "integer", required)
      .addColumn("status", "text", required)
      .addColumn("created_at", "text", required)
      .addColumn("accepted_at", "text")
      .execute();
    await db.schema.createIndex("friend_links_low").on("friend_links").columns(["low_id", "status"]).execute();
    await db.schema.createIndex("friend_links_high").on("friend_links").columns(["high_id", "status"]).execute();

    await db.schema
      .createTable("profile_codes")
      .addColumn("code", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().unique().references("users.id").onDelete("cascade"))
      .addColumn("created_at", "text", required)
      .execute();

    await db.schema
      .createTable("shares")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("token", "text", (c) => c.notNull().unique())
      .addColumn("target_type", "text", required)
      .addColumn("target_id", "text")
      .addColumn("label", "text")
      .addColumn("opens", "integer", required)
      .addColumn("last_opened_at", "text")
      .addColumn("revoked_at", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("shares_user").on("shares").columns(["user_id", "created_at"]).execute();

    await db.schema
      .createTable("challenges")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("owner_id", "text", ownedByUser)
      .addColumn("title", "text", required)
      .addColumn("source_type", "text", required)
      .addColumn("source_id", "text", required)
      .addColumn("source_name", "text", required)
      // The target cards are fixed when the challenge starts, so that editing the wishlist
      // it came from does not move the finish line under the members.
      .addColumn("item_ids", "text", required)
      .addColumn("ends_at", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createTable("challenge_members")
      .addColumn("challenge_id", "text", (c) => c.notNull().references("challenges.id").onDelete("cascade"))
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("status", "text", required)
      .addColumn("created_at", "text", required)
      .addColumn("responded_at", "text")
      .addPrimaryKeyConstraint("challenge_members_pk", ["challenge_id", "user_id"])
      .execute();
    await db.schema
      .createIndex("challenge_members_user")
      .on("challenge_members")
      .columns(["user_id", "challenge_id"])
      .execute();
  },
};
