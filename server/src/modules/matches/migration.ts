import type { Migration } from "kysely";
import type { MigrationDb } from "../../db/migration-kit";

// Open offers for wished items are found from the wished rows outwards; these indexes let
// every step of that walk read an index alone, without visiting the tables' rows.
export const openOfferMatchesMigration: Migration = {
  async up(db: MigrationDb) {
    // From a wished card (and printing) to the lines that sell it.
    await db.schema
      .createIndex("offer_lines_item_variant")
      .on("offer_lines")
      .columns(["item_id", "variant", "offer_id"])
      .execute();
    // From a line to what decides whether its offer is shown, and where it sorts.
    await db.schema
      .createIndex("offers_match_head")
      .on("offers")
      .columns(["id", "status", "user_id", "listed_at"])
      .execute();
    // Blocks are read both ways: who the viewer blocked (the key) and who blocked the viewer.
    await db.schema.createIndex("blocks_blocked").on("blocks").columns(["blocked_user_id", "user_id"]).execute();
    // The few restricted users, without reading every account.
    await db.schema
      .createIndex("users_restriction")
      .on("users")
      .columns(["restriction_kind", "restriction_until"])
      .execute();
  },
};
