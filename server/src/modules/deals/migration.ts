import type { Migration } from "kysely";
import { type MigrationDb, required } from "../../db/migration-kit";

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
