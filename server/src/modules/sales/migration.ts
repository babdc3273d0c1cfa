import type { Migration } from "kysely";
import { type MigrationDb, required } from "../../db/migration-kit";

// The running sale of an offer sold as Mine, Dibs · Steal · Buyout or auction, every claim and
// bid made on it, and the history buyers and the seller read. `config_json` is the sale
// format the row was started from: an edit before the first claim starts the sale afresh.
export const salesMigration: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("sales")
      .addColumn("offer_id", "text", (c) => c.primaryKey().references("offers.id").onDelete("cascade"))
      .addColumn("format", "text", required)
      .addColumn("config_json", "text", required)
      .addColumn("phase", "text", required)
      .addColumn("round", "integer", (c) => c.notNull().defaultTo(1))
      .addColumn("ends_at", "text")
      .addColumn("remaining", "integer", required)
      .addColumn("total", "integer", required)
      .addColumn("leader_claim_id", "text")
      .addColumn("current_minor", "integer")
      .addColumn("bid_count", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("claim_count", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("seq", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("claim_prompt", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema
      .createTable("sale_claims")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("offer_id", "text", (c) => c.notNull().references("offers.id").onDelete("cascade"))
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("round", "integer", required)
      .addColumn("seq", "integer", required)
      .addColumn("kind", "text", required)
      .addColumn("status", "text", required)
      .addColumn("quantity", "integer", required)
      .addColumn("amount_minor", "integer", required)
      .addColumn("queue_position", "integer")
      .addColumn("turn_until", "text")
      .addColumn("pay_by", "text")
      .addColumn("deal_id", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema.createIndex("sale_claims_offer").on("sale_claims").columns(["offer_id", "round", "seq"]).execute();
    await db.schema.createIndex("sale_claims_user").on("sale_claims").columns(["user_id", "offer_id"]).execute();
    await db.schema
      .createTable("sale_events")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("offer_id", "text", (c) => c.notNull().references("offers.id").onDelete("cascade"))
      .addColumn("seq", "integer", required)
      .addColumn("type", "text", required)
      .addColumn("user_id", "text")
      .addColumn("kind", "text")
      .addColumn("amount_minor", "integer")
      .addColumn("quantity", "integer")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("sale_events_offer").on("sale_events").columns(["offer_id", "seq"]).execute();
  },
};
