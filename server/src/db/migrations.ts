import { sql, type Migration } from "kysely";
import { scheduledJobsMigration } from "../jobs/migration";
import { salesMigration } from "../modules/sales/migration";
import { copyAttributes, type MigrationDb, ownedByUser, required } from "./migration-kit";
import { social } from "../modules/social/migration";
import { collectionVersionsMigration } from "../modules/inventory/version-migration";
import { copyCertificates } from "../modules/inventory/migration";
import { bindersMigration } from "../modules/binders/migration";
import { dealFlowMigration, dealsMigration } from "../modules/deals/migration";
import { basketsMigration } from "../modules/baskets/migration";
import { trustMigration } from "../modules/strikes/migration";
import { bundleDraftsMigration } from "../modules/bundles/migration";
import { offerActionsMigration, offerPhotosMigration, offersMigration } from "../modules/offers/migration";
import { wishlistsMigration } from "../modules/wishlists/migration";
import { decksMigration } from "../modules/decks/migration";
import { scanMigration } from "../modules/scan/migration";
import { collectionsMigration } from "../modules/collections/migration";
import { portfolioMigration } from "../modules/portfolio/migration";
import { importsMigration } from "../modules/imports/migration";
import { openingsMigration } from "../modules/openings/migration";
import { gradingMigration } from "../modules/grading/migration";
import { openOfferMatchesMigration } from "../modules/matches/migration";
import { friendsMigration } from "../modules/friends/migration";
import { chatMediaMigration } from "../modules/conversations/media-migration";

// Migrations run in name order on every start; Kysely records the applied ones, so a second
// start does nothing here. Never edit a released migration: add a new one.

async function ownedRecordTable(db: MigrationDb, name: string): Promise<void> {
  await db.schema
    .createTable(name)
    .addColumn("id", "text", (c) => c.primaryKey())
    .addColumn("user_id", "text", ownedByUser)
    .addColumn("data", "text", required)
    .addColumn("is_default", "integer", (c) => c.notNull().defaultTo(0))
    .addColumn("created_at", "text", required)
    .addColumn("updated_at", "text", required)
    .execute();
  await db.schema.createIndex(`${name}_user`).on(name).columns(["user_id", "created_at"]).execute();
}

const accounts: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("users")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("email", "text", (c) => c.notNull().unique())
      .addColumn("name", "text", required)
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
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema
      .createTable("profiles")
      .addColumn("user_id", "text", (c) => c.primaryKey().references("users.id").onDelete("cascade"))
      .addColumn("display_name", "text", required)
      .addColumn("bio", "text")
      .addColumn("date_of_birth", "text")
      .addColumn("edition", "text", required)
      .addColumn("language", "text", required)
      .addColumn("currency", "text", required)
      .addColumn("time_zone", "text", required)
      .addColumn("region_code", "text")
      .addColumn("province_code", "text")
      .addColumn("city_code", "text")
      .addColumn("edition_notice_seen_at", "text")
      .addColumn("visibility", "text", required)
      .addColumn("links", "text", required)
      .addColumn("contact_methods", "text", required)
      .addColumn("updated_at", "text", required)
      .execute();
    await db.schema
      .createTable("user_settings")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("kind", "text", required)
      .addColumn("value", "text", required)
      .addColumn("updated_at", "text", required)
      .addPrimaryKeyConstraint("user_settings_pk", ["user_id", "kind"])
      .execute();
    await db.schema
      .createTable("sessions")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("token_hash", "text", (c) => c.notNull().unique())
      .addColumn("created_at", "text", required)
      .addColumn("last_used_at", "text", required)
      .addColumn("expires_at", "text", required)
      .addColumn("rotated_at", "text")
      .addColumn("user_agent", "text")
      .execute();
    await db.schema.createIndex("sessions_user").on("sessions").column("user_id").execute();
    await db.schema
      .createTable("verification_tokens")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("kind", "text", required)
      .addColumn("token_hash", "text", (c) => c.notNull().unique())
      .addColumn("expires_at", "text", required)
      .addColumn("used_at", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createTable("native_auth_codes")
      .addColumn("code_hash", "text", (c) => c.primaryKey())
      .addColumn("challenge", "text", required)
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("expires_at", "text", required)
      .addColumn("used_at", "text")
      .addColumn("created_at", "text", required)
      .execute();
    for (const t of ["addresses", "payment_methods", "meetup_spots", "alerts"]) await ownedRecordTable(db, t);
    await db.schema
      .createTable("blocks")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("blocked_user_id", "text", ownedByUser)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("blocks_pk", ["user_id", "blocked_user_id"])
      .execute();
    await db.schema
      .createTable("notifications")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("type", "text", required)
      .addColumn("data", "text", required)
      .addColumn("read_at", "text")
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema.createIndex("notifications_user").on("notifications").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("referrals")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("referrer_id", "text", ownedByUser)
      .addColumn("referred_user_id", "text", (c) => c.notNull().unique().references("users.id").onDelete("cascade"))
      .addColumn("tag", "text", required)
      .addColumn("created_at", "text", required)
      .execute();
    await db.schema
      .createTable("exports")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("status", "text", required)
      .addColumn("file_name", "text")
      .addColumn("size", "integer")
      .addColumn("created_at", "text", required)
      .addColumn("ready_at", "text")
      .execute();
    await db.schema
      .createTable("announcements")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("message", "text", required)
      .addColumn("level", "text", required)
      .addColumn("starts_at", "text", required)
      .addColumn("ends_at", "text")
      .addColumn("created_at", "text", required)
      .execute();
  },
};

const catalog: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("series")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("name", "text", required)
      .addColumn("release_date", "text")
      .execute();
    await db.schema
      .createTable("sets")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("name", "text", required)
      .addColumn("names", "text", required)
      .addColumn("series_id", "text", required)
      .addColumn("release_date", "text")
      .addColumn("official_count", "integer", required)
      .addColumn("total_count", "integer", required)
      .addColumn("abbreviation", "text")
      .addColumn("set_type", "text", required)
      .addColumn("languages", "text", required)
      .addColumn("card_count", "integer", required)
      .execute();
    await db.schema
      .createTable("items")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("kind", "text", required)
      .addColumn("language", "text", required)
      .addColumn("set_id", "text", required)
      .addColumn("series_id", "text", required)
      .addColumn("set_type", "text", required)
      .addColumn("release_date", "text")
      .addColumn("number", "text")
      .addColumn("sort_number", "integer", required)
      .addColumn("name", "text", required)
      .addColumn("name_norm", "text", required)
      .addColumn("category", "text")
      .addColumn("rarity", "text")
      .addColumn("illustrator", "text")
      .addColumn("hp", "integer")
      .addColumn("stage", "text")
      .addColumn("dex_ids", "text", required)
      .addColumn("types", "text", required)
      .addColumn("variants", "text", required)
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
      .addColumn("item_id", "text", required)
      .addColumn("dex_id", "integer", required)
      .addPrimaryKeyConstraint("item_dex_pk", ["dex_id", "item_id"])
      .execute();
    await db.schema
      .createTable("item_types")
      .addColumn("item_id", "text", required)
      .addColumn("type", "text", required)
      .addPrimaryKeyConstraint("item_types_pk", ["type", "item_id"])
      .execute();
    await db.schema
      .createTable("price_points")
      .addColumn("item_id", "text", required)
      .addColumn("date", "text", required)
      .addColumn("usd", "real")
      .addColumn("eur", "real")
      .addPrimaryKeyConstraint("price_points_pk", ["item_id", "date"])
      .execute();
    await db.schema
      .createTable("fx_rates")
      .addColumn("date", "text", required)
      .addColumn("currency", "text", required)
      .addColumn("per_usd", "real", required)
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
      .addColumn("value", "text", required)
      .execute();
    await db.schema
      .createTable("regions")
      .addColumn("code", "text", (c) => c.primaryKey())
      .addColumn("name", "text", required)
      .addColumn("designation", "text")
      .execute();
    await db.schema
      .createTable("provinces")
      .addColumn("code", "text", (c) => c.primaryKey())
      .addColumn("name", "text", required)
      .addColumn("region_code", "text", required)
      .execute();
    await db.schema
      .createTable("cities")
      .addColumn("code", "text", (c) => c.primaryKey())
      .addColumn("name", "text", required)
      .addColumn("province_code", "text")
      .addColumn("region_code", "text", required)
      .execute();
    await db.schema.createIndex("cities_province").on("cities").column("province_code").execute();
  },
};

const inventory: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .createTable("copies")
      .addColumn("id", "text", (c) => c.primaryKey())
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("item_id", "text", (c) => c.notNull().references("items.id"))
      .$call(copyAttributes)
      .addColumn("acquired_how", "text", required)
      .addColumn("acquired_at", "text")
      .addColumn("purchase_price", "real")
      .addColumn("purchase_currency", "text")
      .addColumn("binder_id", "text")
      .addColumn("note", "text")
      .addColumn("quantity", "integer", required)
      .addColumn("reserved_quantity", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("trade_quantity", "integer", (c) => c.notNull().defaultTo(0))
      .addColumn("created_at", "text", required)
      .addColumn("updated_at", "text", required)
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
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("batch_id", "text", required)
      .addColumn("kind", "text", required)
      .addColumn("copy_id", "text", required)
      .addColumn("before_json", "text")
      .addColumn("after_json", "text")
      .addColumn("created_at", "text", required)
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
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("copy_id", "text", required)
      .addColumn("item_id", "text", required)
      .addColumn("variant", "text", required)
      .addColumn("kind", "text", required)
      .addColumn("quantity", "integer", required)
      .addColumn("price", "real")
      .addColumn("currency", "text")
      .addColumn("at", "text", required)
      .addColumn("note", "text")
      .addColumn("status", "text", required)
      .addColumn("copy_snapshot", "text", required)
      .addColumn("created_at", "text", required)
      .addColumn("completed_at", "text")
      .execute();
    await db.schema.createIndex("disposals_user").on("disposals").columns(["user_id", "created_at"]).execute();
    await db.schema
      .createTable("idempotency_keys")
      .addColumn("user_id", "text", ownedByUser)
      .addColumn("key", "text", required)
      .addColumn("scope", "text", required)
      .addColumn("request_hash", "text", required)
      .addColumn("status_code", "integer", required)
      .addColumn("response_json", "text", required)
      .addColumn("created_at", "text", required)
      .addPrimaryKeyConstraint("idempotency_keys_pk", ["user_id", "key", "scope"])
      .execute();
  },
};

const catalogFilterIndexes: Migration = {
  async up(db: MigrationDb) {
    // Selective browse filters read these instead of walking the catalogue in display order.
    await db.schema.createIndex("items_rarity").on("items").columns(["rarity", "release_date"]).execute();
    await db.schema.createIndex("items_illustrator").on("items").column("illustrator").execute();
    await db.schema.createIndex("items_series").on("items").columns(["series_id", "release_date"]).execute();
    await db.schema.createIndex("item_dex_item").on("item_dex").column("item_id").execute();
    await db.schema.createIndex("item_types_item").on("item_types").column("item_id").execute();
  },
};

// A rotated token and its successor are one sign-in: signing out with either ends both. Rows
// from before this migration each start their own family.
const sessionFamilies: Migration = {
  async up(db: MigrationDb) {
    await db.schema
      .alterTable("sessions")
      .addColumn("family_id", "text", (c) => c.notNull().defaultTo(""))
      .execute();
    await db.updateTable("sessions").set({ family_id: sql`id` }).execute();
    await db.schema.createIndex("sessions_family").on("sessions").column("family_id").execute();
  },
};

export const migrations: Record<string, Migration> = {
  "0001_accounts": accounts,
  "0002_catalog": catalog,
  "0003_inventory": inventory,
  "0004_catalog_filter_indexes": catalogFilterIndexes,
  "0005_offers": offersMigration,
  "0006_social": social,
  "0007_session_families": sessionFamilies,
  "0020_copy_certificates": copyCertificates,
  "0030_binders": bindersMigration,
  "0050_offer_actions": offerActionsMigration,
  "0051_deals": dealsMigration,
  "0052_baskets": basketsMigration,
  "0053_trust": trustMigration,
  "0060_collection_versions": collectionVersionsMigration,
  "0070_wishlists": wishlistsMigration,
  "0071_decks": decksMigration,
  "0080_scan": scanMigration,
  "0090_collections": collectionsMigration,
  "0100_scheduled_jobs": scheduledJobsMigration,
  "0101_deal_flow": dealFlowMigration,
  "0120_offer_photos": offerPhotosMigration,
  "0121_bundle_drafts": bundleDraftsMigration,
  "0140_portfolio": portfolioMigration,
  "0141_imports": importsMigration,
  "0142_openings": openingsMigration,
  "0143_grading": gradingMigration,
  "0180_open_offer_matches": openOfferMatchesMigration,
  "0130_friends": friendsMigration,
  "0131_chat_media": chatMediaMigration,
  "0111_sales": salesMigration,
};
