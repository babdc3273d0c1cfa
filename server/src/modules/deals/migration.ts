import type { ColumnDefinitionBuilder, Migration } from "kysely";
import { bytesType, type MigrationDb, required } from "../../db/migration-kit";

// Deal requests and trade proposals, and the deals their acceptance creates. A proposal keeps
// its lines as a snapshot (offer, copy, quantity, price), so that what was accepted stays
// readable after the offers change.
export const dealsMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("proposals")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("kind", "text", required)
      .addColumn("status", "text", required)
      .addColumn("offer_id", "text")
      .addColumn("conversation_id", "text")
      .addColumn("from_user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("to_user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("buyer_id", "text", required)
      .addColumn("seller_id", "text", required)
      .addColumn("lines_json", "text", required)
      .addColumn("total", "real", required)
      .addColumn("currency", "text", required)
      .addColumn("delivery", "text", required)
      .addColumn("note", "text")
      .addColumn("parent_id", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .addColumn("expires_at", "text", required)
      .addColumn("answered_at", "text")
      .execute();
    await db.schema
      .createIndex("proposals_to")
      .on("proposals")
      .columns(["to_user_id", "status", "created_at"])
      .execute();
    await db.schema
      .createIndex("proposals_from")
      .on("proposals")
      .columns(["from_user_id", "status", "created_at"])
      .execute();
    await db.schema.createIndex("proposals_offer").on("proposals").columns(["offer_id", "status"]).execute();

    await db.schema
      .createTable("deals")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("proposal_id", "text")
      .addColumn("offer_id", "text")
      .addColumn("seller_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("buyer_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("status", "text", required)
      .addColumn("delivery_mode", "text")
      .addColumn("total", "real", required)
      .addColumn("currency", "text", required)
      .addColumn("lines_json", "text", required)
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema.createIndex("deals_seller").on("deals").columns(["seller_id", "status", "created_at"]).execute();
    await db.schema.createIndex("deals_buyer").on("deals").columns(["buyer_id", "status", "created_at"]).execute();
    await db.schema.createIndex("deals_offer").on("deals").columns(["offer_id", "status"]).execute();
    await db.schema
      .createTable("deal_events")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("deal_id", "text", (c) => c.notNull().references("deals.id").onDelete("cascade"))
      .addColumn("type", "text", required)
      .addColumn("actor_id", "text")
      .addColumn("payload", "text", required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("deal_events_deal").on("deal_events").columns(["deal_id", "created_at"]).execute();
  },
};

// The flow of a deal after it is created: its progress, one-time handover codes, handover
// photos, ratings, reports and complaints, and requests to combine two deals into one.
export const dealFlowMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema.alterTable("deals").addColumn("confirm_by", "text").execute();
    await db.schema
      .alterTable("deals")
      .addColumn("flow_json", "text", (c) => c.notNull().defaultTo("{}"))
      .execute();
    await db.schema
      .alterTable("deals")
      .addColumn("version", "integer", (c) => c.notNull().defaultTo(0))
      .execute();
    await db.schema.alterTable("deals").addColumn("closed_at", "text").execute();

    const ofDeal = (c: ColumnDefinitionBuilder) => c.notNull().references("deals.id").onDelete("cascade");
    await db.schema
      .createTable("deal_handover_codes")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("deal_id", "text", ofDeal)
      .addColumn("token_hash", "text", (c) => c.notNull().unique())
      .addColumn("code_hash", "text", required)
      .addColumn("expires_at", "text", required)
      .addColumn("attempts", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("locked_at", "text")
      .addColumn("used_at", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createIndex("deal_handover_codes_deal")
      .on("deal_handover_codes")
      .columns(["deal_id", "created_at"])
      .execute();
    await db.schema
      .createTable("deal_photos")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("deal_id", "text", ofDeal)
      .addColumn("user_id", "text", required)
      .addColumn("role", "text", required)
      .addColumn("image", bytesType(db), required)
      .addColumn("thumb", bytesType(db), required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("deal_photos_deal").on("deal_photos").columns(["deal_id", "created_at"]).execute();
    await db.schema
      .createTable("deal_ratings")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("deal_id", "text", ofDeal)
      .addColumn("rater_id", "text", required)
      .addColumn("ratee_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("stars", "integer", required)
      .addColumn("tags_json", "text", required)
      .addColumn("comment", "text")
      .addColumn("reply", "text")
      .addColumn("replied_at", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .addUniqueConstraint("deal_ratings_once", ["deal_id", "rater_id"])
      .execute();
    await db.schema.createIndex("deal_ratings_ratee").on("deal_ratings").columns(["ratee_id", "created_at"]).execute();
    await db.schema
      .createTable("deal_merges")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("from_deal_id", "text", ofDeal)
      .addColumn("into_deal_id", "text", ofDeal)
      .addColumn("requested_by", "text", required)
      .addColumn("answer_by", "text", required)
      .addColumn("status", "text", required)
      .addColumn("created_at", "text", required)
      .addColumn("answered_at", "text")
      .execute();
    await db.schema.createIndex("deal_merges_from").on("deal_merges").columns(["from_deal_id", "status"]).execute();
    await db.schema.createIndex("deal_merges_into").on("deal_merges").columns(["into_deal_id", "status"]).execute();
    await db.schema
      .createTable("deal_reports")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("deal_id", "text", ofDeal)
      .addColumn("user_id", "text", required)
      .addColumn("kind", "text", required)
      .addColumn("reason", "text", required)
      .addColumn("details", "text")
      .addColumn("created_at", "text", required)
      .addUniqueConstraint("deal_reports_once", ["deal_id", "user_id", "kind"])
      .execute();
  },
};
