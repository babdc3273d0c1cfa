import type { Migration } from "kysely";
import { type MigrationDb, ownedByUser, required } from "../../db/migration-kit";

// Tables of badges, milestones, support costs and tips, and conversations, added together in
// one release. Never edit this migration once released: add a new one.

// The costs the service had when the costs page went live; staff keep them current through
// the admin routes. Amounts are monthly where the bill is monthly, so the page shows what
// the bills say.
const SEED_COSTS = [
  { id: "hosting", label: "Servers and hosting", amount: 180, currency: "USD", period: "month" },
  { id: "database", label: "Database and backups", amount: 65, currency: "USD", period: "month" },
  { id: "email", label: "E-mail delivery", amount: 20, currency: "USD", period: "month" },
  { id: "prices", label: "Card price data", amount: 99, currency: "USD", period: "month" },
  { id: "domains", label: "Domain names and certificates", amount: 60, currency: "USD", period: "year" },
  { id: "stores", label: "App store memberships", amount: 124, currency: "USD", period: "year" },
] as const;

export const social: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("user_badges")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("badge", "text", required)
      .addColumn("earned_at", "text", required)
      .addColumn("seen_at", "text")
      .addPrimaryKeyConstraint("user_badges_pk", ["user_id", "badge"])
      .execute();
    await db.schema
      .createTable("user_milestones")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("milestone", "text", required)
      .addColumn("value", "integer", required)
      .addColumn("reached_at", "text", required)
      .addColumn("seen_at", "text")
      .addPrimaryKeyConstraint("user_milestones_pk", ["user_id", "milestone"])
      .execute();

    await db.schema
      .createTable("support_costs")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("label", "text", required)
      .addColumn("amount", "real", required)
      .addColumn("currency", "text", required)
      .addColumn("period", "text", required)
      .addColumn("note", "text")
      .addColumn("starts_at", "text", required)
      .addColumn("ends_at", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .addColumn("updated_by", "text")
      .execute();
    const now = new Date().toISOString();
    await db
      .insertInto("support_costs")
      .values(
        SEED_COSTS.map((c) => ({
          ...c,
          note: null,
          starts_at: now,
          ends_at: null,
          created_at: now,
          updated_at: now,
          updated_by: null,
        })),
      )
      .execute();
    await db.schema
      .createTable("support_tips")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("amount", "real", required)
      .addColumn("currency", "text", required)
      .addColumn("source", "text", required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("support_tips_user").on("support_tips").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("support_prompts")
      .addColumn("user_id", "text", (c) => c.primaryKey().references("users.id").onDelete("cascade"))
      .addColumn("dismissed_at", "text", required)
      .addColumn("snoozed_until", "text")
      .addColumn("dismiss_count", "integer", required)
      .execute();

    await db.schema
      .createTable("conversations")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("kind", "text", required)
      // `low:high` of the two user ids for direct conversations, so that a pair has only one;
      // null for conversations about an offer or a trade, of which a pair may have several.
      .addColumn("pair_key", "text", (c) => c.unique())
      .addColumn("offer_id", "text")
      .addColumn("seller_id", "text")
      .addColumn("created_by", "text", required)
      .addColumn("created_at", "text", required)
      .addColumn("last_message_id", "text")
      .addColumn("last_activity_at", "text", required)
      .execute();
    await db.schema
      .createTable("conversation_members")
      .addColumn("conversation_id", "text", (c) => c.notNull().references("conversations.id").onDelete("cascade"))
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("other_user_id", "text", ownedByUser)
      .addColumn("archived_at", "text")
      .addColumn("muted_until", "text")
      .addColumn("last_read_message_id", "text")
      .addColumn("last_read_at", "text")
      .addColumn("last_delivered_message_id", "text")
      .addColumn("tip_dismissed_at", "text")
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("conversation_members_pk", ["conversation_id", "user_id"])
      .execute();
    await db.schema
      .createIndex("conversation_members_user")
      .on("conversation_members")
      .columns(["user_id", "conversation_id"])
      .execute();
    await db.schema
      .createTable("messages")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("conversation_id", "text", (c) => c.notNull().references("conversations.id").onDelete("cascade"))
      .addColumn("sender_id", "text", ownedByUser)
      .addColumn("kind", "text", required)
      .addColumn("body", "text")
      .addColumn("payload", "text")
      .addColumn("reply_to_id", "text")
      .addColumn("client_id", "text")
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .addColumn("edited_at", "text")
      .addColumn("deleted_at", "text")
      .execute();
    await db.schema.createIndex("messages_conversation").on("messages").columns(["conversation_id", "id"]).execute();
    await db.schema.createIndex("messages_changed").on("messages").columns(["conversation_id", "updated_at"]).execute();
    // A resent message (the outbox replays after a lost answer) finds the first one by this.
    await db.schema
      .createIndex("messages_client")
      .on("messages")
      .columns(["sender_id", "conversation_id", "client_id"])
      .unique()
      .execute();
  },
};
