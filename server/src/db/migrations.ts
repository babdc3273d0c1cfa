import { sql, type Kysely, type Migration } from "kysely";
import { social } from "../modules/social/migration";
import { offersMigration } from "../modules/offers/migration";

// Migrations run in name order on every start; Kysely records the applied ones, so a second
// start does nothing here. Never edit a released migration: add a new one.

type AnyDb = Kysely<any>;

async function ownedRecordTable(db: AnyDb, name: string): Promise<void> {
  await db.schema
    .createTable(name)
    .addColumn("id", "text", (c) => c.primaryKey())
    .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
    .addColumn("data", "text", (c) => c.notNull())
    .addColumn("is_default", "integer", (c) => c.notNull().defaultTo(0))
    .addColumn("created_at", "text", (c) => c.notNull())
    .addColumn("updated_at", "text", (c) => c.notNull())
    .execute();
  await db.schema.createIndex(`${name}_user`).on(name).columns(["user_id", "created_at"]).execute();
}

const accounts: Migration = {
  async up(db: AnyDb) {
    await db.schema
      .createTable("users")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("email", "text", (c) => c.notNull().unique())
      .addColumn("name", "text", (c) => c.notNull())
      .addColumn("username", "text", (c) => c.unique())
      .addColumn("password_hash", "text")
      .addColumn("role", "text", (c) => c.notNull().defaultTo("user"))
      .addColumn("email_verified_at", "text")
      .addColumn("restriction_kind", "text")
      .addColumn("restriction_reason", "text")
      .addColumn("restriction_note", "text")
      .addColumn("restriction_until", "text")
      .addColumn("deletion_scheduled_at", "text")
      .addColumn("referral_tag", "text", (c) => c.notNull().unique())
      .addColumn("referred_by", "text")
      .addColumn("created_at", "text", (c) => c.notNull())
      .addColumn("updated_at", "text", (c) => c.notNull())
      .execute();
    await db.schema
      .createTable("profiles")
      .addColumn("user_id", "text", (c) => c.primaryKey().references("users.id").onDelete("cascade"))
      .addColumn("display_name", "text", (c) => c.notNull())
      .addColumn("bio", "text")
      .addColumn("date_of_birth", "text")
      .addColumn("edition", "text", (c) => c.notNull())
      .addColumn("language", "text", (c) => c.notNull())
      .addColumn("currency", "text", (c) => c.notNull())
      .addColumn("time_zone", "text", (c) => c.notNull())
      .addColumn("region_code", "text")
      .addColumn("province_code", "text")
      .addColumn("city_code", "text")
      .addColumn("edition_notice_seen_at", "text")
      .addColumn("visibility", "text", (c) => c.notNull())
      .addColumn("links", "text", (c) => c.notNull())
      .addColumn("contact_methods", "text", (c) => c.notNull())
      .addColumn("updated_at", "text", (c) => c.notNull())
      .execute();
    await db.schema
      .createTable("user_settings")
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("kind", "text", (c) => c.notNull())
      .addColumn("value", "text", (c) => c.notNull())
      .addColumn("updated_at", "text", (c) => c.notNull())
      .addPrimaryKeyConstraint("user_settings_pk", ["user_id", "kind"])
      .execute();
    await db.schema
      .createTable("sessions")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("token_hash", "text", (c) => c.notNull().unique())
      .addColumn("created_at", "text", (c) => c.notNull())
      .addColumn("last_used_at", "text", (c) => c.notNull())
      .addColumn("expires_at", "text", (c) => c.notNull())
      .addColumn("rotated_at", "text")
      .addColumn("user_agent", "text")
      .execute();
    await db.schema.createIndex("sessions_user").on("sessions").column("user_id").execute();
    await db.schema
      .createTable("verification_tokens")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("kind", "text", (c) => c.notNull())
      .addColumn("token_hash", "text", (c) => c.notNull().unique())
      .addColumn("expires_at", "text", (c) => c.notNull())
      .addColumn("used_at", "text")
      .addColumn("created_at", "text", (c) => c.notNull())
      .execute();
    await db.schema
      .createTable("native_auth_codes")
      .addColumn("code_hash", "text", (c) => c.primaryKey())
      .addColumn("challenge", "text", (c) => c.notNull())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("expires_at", "text", (c) => c.notNull())
      .addColumn("used_at", "text")
      .addColumn("created_at", "text", (c) => c.notNull())
      .execute();
    for (const t of ["addresses", "payment_methods", "meetup_spots", "alerts"]) await ownedRecordTable(db, t);
    await db.schema
      .createTable("blocks")
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("blocked_user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("created_at", "text", (c) => c.notNull())
      .addPrimaryKeyConstraint("blocks_pk", ["user_id", "blocked_user_id"])
      .execute();
    await db.schema
      .createTable("notifications")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("type", "text", (c) => c.notNull())
      .addColumn("data", "text", (c) => c.notNull())
      .addColumn("read_at", "text")
      .addColumn("created_at", "text", (c) => c.notNull())
      .execute();
    await db.schema.createIndex("notifications_user").on("notifications").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("referrals")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("referrer_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("referred_user_id", "text", (c) => c.notNull().unique().references("users.id").onDelete("cascade"))
      .addColumn("tag", "text", (c) => c.notNull())
      .addColumn("created_at", "text", (c) => c.notNull())
      .execute();
    await db.schema
      .createTable("exports")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("status", "text", (c) => c.notNull())
      .addColumn("file_name", "text")
      .addColumn("size", "integer")
      .addColumn("created_at", "text", (c) => c.notNull())
      .addColumn("ready_at", "text")
      .execute();
    await db.schema
      .createTable("announcements")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("message", "text", (c) => c.notNull())
      .addColumn("level", "text", (c) => c.notNull())
      .addColumn("starts_at", "text", (c) => c.notNull())
      .addColumn("ends_at", "text")
      .addColumn("created_at", "text", (c) => c.notNull())
      .execute();
  },
};

const catalog: Migration = {
  async up(db: AnyDb) {
    await db.schema
      .createTable("series")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("name", "text", (c) => c.notNull())
      .addColumn("release_date", "text")
      .execute();
    await db.schema
      .createTable("sets")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("name", "text", (c) => c.notNull())
      .addColumn("names", "text", (c) => c.notNull())
      .addColumn("series_id", "text", (c) => c.notNull())
      .addColumn("release_date", "text")
      .addColumn("official_count", "integer", (c) => c.notNull())
      .addColumn("total_count", "integer", (c) => c.notNull())
      .addColumn("abbreviation", "text")
      .addColumn("set_type", "text", (c) => c.notNull())
      .addColumn("languages", "text", (c) => c.notNull())
      .addColumn("card_count", "integer", (c) => c.notNull())
      .execute();
    await db.schema
      .createTable("items")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("kind", "text", (c) => c.notNull())
      .addColumn("language", "text", (c) => c.notNull())
      .addColumn("set_id", "text", (c) => c.notNull())
      .addColumn("series_id", "text", (c) => c.notNull())
      .addColumn("set_type", "text", (c) => c.notNull())
      .addColumn("release_date", "text")
      .addColumn("number", "text")
      .addColumn("sort_number", "integer", (c) => c.notNull())
      .addColumn("name", "text", (c) => c.notNull())
      .addColumn("name_norm", "text", (c) => c.notNull())
      .addColumn("category", "text")
      .addColumn("rarity", "text")
      .addColumn("illustrator", "text")
      .addColumn("hp", "integer")
      .addColumn("stage", "text")
      .addColumn("dex_ids", "text", (c) => c.notNull())
      .addColumn("types", "text", (c) => c.notNull())
      .addColumn("variants", "text", (c) => c.notNull())
      .addColumn("regulation_mark", "text")
      .addColumn("product_type", "text")
      .addColumn("barcode", "text")
      .addColumn("promo_stamp", "text")
      .addColumn("usd", "real")
      .addColumn("eur", "real")
      .addColumn("price_updated_at", "text")
      .execute();
    // Browsing newest first walks this index instead of sorting the whole catalogue.
    await db.schema
      .createIndex("items_release")
      .on("items")
      .expression(sql`release_date desc, set_id, sort_number, id`)
      .execute();
    await db.schema.createIndex("items_name").on("items").columns(["name_norm", "id"]).execute();
    await db.schema.createIndex("items_set").on("items").columns(["set_id", "sort_number"]).execute();
    await db.schema.createIndex("items_usd").on("items").column("usd").execute();
    await db.schema.createIndex("items_barcode").on("items").column("barcode").execute();
    await db.schema
      .createTable("item_dex")
      .addColumn("item_id", "text", (c) => c.notNull())
      .addColumn("dex_id", "integer", (c) => c.notNull())
      .addPrimaryKeyConstraint("item_dex_pk", ["dex_id", "item_id"])
      .execute();
    await db.schema
      .createTable("item_types")
      .addColumn("item_id", "text", (c) => c.notNull())
      .addColumn("type", "text", (c) => c.notNull())
      .addPrimaryKeyConstraint("item_types_pk", ["type", "item_id"])
      .execute();
    await db.schema
      .createTable("price_points")
      .addColumn("item_id", "text", (c) => c.notNull())
      .addColumn("date", "text", (c) => c.notNull())
      .addColumn("usd", "real")
      .addColumn("eur", "real")
      .addPrimaryKeyConstraint("price_points_pk", ["item_id", "date"])
      .execute();
    await db.schema
      .createTable("fx_rates")
      .addColumn("date", "text", (c) => c.notNull())
      .addColumn("currency", "text", (c) => c.notNull())
      .addColumn("per_usd", "real", (c) => c.notNull())
      .addPrimaryKeyConstraint("fx_rates_pk", ["date", "currency"])
      .execute();
    await db.schema
      .createTable("sync_runs")
      .addColumn("job", "text", (c) => c.primaryKey())
      .addColumn("last_success_at", "text")
      .addColumn("last_error_at", "text")
      .addColumn("detail", "text")
      .execute();
    await db.schema
      .createTable("seed_state")
      .addColumn("key", "text", (c) => c.primaryKey())
      .addColumn("value", "text", (c) => c.notNull())
      .execute();
    await db.schema
      .createTable("regions")
      .addColumn("code", "text", (c) => c.primaryKey())
      .addColumn("name", "text", (c) => c.notNull())
      .addColumn("designation", "text")
      .execute();
    await db.schema
      .createTable("provinces")
      .addColumn("code", "text", (c) => c.primaryKey())
      .addColumn("name", "text", (c) => c.notNull())
      .addColumn("region_code", "text", (c) => c.notNull())
      .execute();
    await db.schema
      .createTable("cities")
      .addColumn("code", "text", (c) => c.primaryKey())
      .addColumn("name", "text", (c) => c.notNull())
      .addColumn("province_code", "text")
      .addColumn("region_code", "text", (c) => c.notNull())
      .execute();
    await db.schema.createIndex("cities_province").on("cities").column("province_code").execute();
  },
};

const inventory: Migration = {
  async up(db: AnyDb) {
    await db.schema
      .createTable("copies")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("item_id", "text", (c) => c.notNull().references("items.id"))
      .addColumn("variant", "text", (c) => c.notNull())
      .addColumn("language", "text", (c) => c.notNull())
      .addColumn("condition", "text", (c) => c.notNull())
      .addColumn("sealed_condition", "text")
      .addColumn("grader", "text")
      .addColumn("grade", "real")
      .addColumn("acquired_how", "text", (c) => c.notNull())
      .addColumn("acquired_at", "text")
      .addColumn("purchase_price", "real")
      .addColumn("purchase_currency", "text")
      .addColumn("binder_id", "text")
      .addColumn("note", "text")
      .addColumn("quantity", "integer", (c) => c.notNull())
      .addColumn("reserved_quantity", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("trade_quantity", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("created_at", "text", (c) => c.notNull())
      .addColumn("updated_at", "text", (c) => c.notNull())
      .addCheckConstraint(
        "copies_quantities",
        sql`quantity >= 0 and reserved_quantity >= 0 and reserved_quantity <= quantity and trade_quantity >= 0 and trade_quantity <= quantity`,
      )
      .execute();
    await db.schema.createIndex("copies_user_item").on("copies").columns(["user_id", "item_id"]).execute();
    await db.schema.createIndex("copies_user_created").on("copies").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("inventory_events")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("batch_id", "text", (c) => c.notNull())
      .addColumn("kind", "text", (c) => c.notNull())
      .addColumn("copy_id", "text", (c) => c.notNull())
      .addColumn("before_json", "text")
      .addColumn("after_json", "text")
      .addColumn("created_at", "text", (c) => c.notNull())
      .addColumn("undone_at", "text")
      .execute();
    await db.schema
      .createIndex("inventory_events_batch")
      .on("inventory_events")
      .columns(["user_id", "batch_id"])
      .execute();
    await db.schema
      .createTable("disposals")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("copy_id", "text", (c) => c.notNull())
      .addColumn("item_id", "text", (c) => c.notNull())
      .addColumn("variant", "text", (c) => c.notNull())
      .addColumn("kind", "text", (c) => c.notNull())
      .addColumn("quantity", "integer", (c) => c.notNull())
      .addColumn("price", "real")
      .addColumn("currency", "text")
      .addColumn("at", "text", (c) => c.notNull())
      .addColumn("note", "text")
      .addColumn("status", "text", (c) => c.notNull())
      .addColumn("copy_snapshot", "text", (c) => c.notNull())
      .addColumn("created_at", "text", (c) => c.notNull())
      .addColumn("completed_at", "text")
      .execute();
    await db.schema.createIndex("disposals_user").on("disposals").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("idempotency_keys")
      .addColumn("user_id", "text", (c) => c.notNull().references("users.id").onDelete("cascade"))
      .addColumn("key", "text", (c) => c.notNull())
      .addColumn("scope", "text", (c) => c.notNull())
      .addColumn("request_hash", "text", (c) => c.notNull())
      .addColumn("status_code", "integer", (c) => c.notNull())
      .addColumn("response_json", "text", (c) => c.notNull())
      .addColumn("created_at", "text", (c) => c.notNull())
      .addPrimaryKeyConstraint("idempotency_keys_pk", ["user_id", "key", "scope"])
      .execute();
  },
};

const catalogFilterIndexes: Migration = {
  async up(db: AnyDb) {
    // Selective browse filters read these instead of walking the catalogue in display order.
    await db.schema.createIndex("items_rarity").on("items").columns(["rarity", "release_date"]).execute();
    await db.schema.createIndex("items_illustrator").on("items").column("illustrator").execute();
    await db.schema.createIndex("items_series").on("items").columns(["series_id", "release_date"]).execute();
    await db.schema.createIndex("item_dex_item").on("item_dex").column("item_id").execute();
    await db.schema.createIndex("item_types_item").on("item_types").column("item_id").execute();
  },
};

export const migrations: Record<string, Migration> = {
  "0001_accounts": accounts,
  "0002_catalog": catalog,
  "0003_inventory": inventory,
  "0004_catalog_filter_indexes": catalogFilterIndexes,
  "0005_offers": offersMigration,
  "0006_social": social,
};
