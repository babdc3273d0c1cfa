import type { Kysely } from "kysely";
import type { Database } from "../../db/schema";
import { json } from "../../http/util";
import type { Flow } from "./machine";
import { partyDeal } from "./views";

const SUGGESTIONS_KEPT = 5;

/**
 * The seller's fees of their last shipped deals, so that the same parcel size is priced the
 * same way; a fee to a buyer in another region is marked, since couriers charge more there.
 */
export async function shippingFeeSuggestions(db: Kysely<Database>, userId: string, dealId: string) {
  const deal = await partyDeal(db, userId, dealId);
  const regionOf = async (id: string) =>
    (await db.selectFrom("profiles").select("region_code").where("user_id", "=", id).executeTakeFirst())?.region_code ??
    null;
  const buyerRegion = await regionOf(deal.buyer_id);
  const rows = await db
    .selectFrom("deals")
    .leftJoin("profiles", "profiles.user_id", "deals.buyer_id")
    .select(["deals.flow_json", "profiles.region_code"])
    .where("deals.seller_id", "=", userId)
    .where("deals.delivery_mode", "=", "shipping")
    .where("deals.id", "!=", dealId)
    .orderBy("deals.updated_at", "desc")
    .limit(50)
    .execute();
  const seen = new Set<string>();
  const items: Array<{ courier: string | null; fee: number; otherRegion: boolean }> = [];
  for (const r of rows) {
    const fee = json<Flow>(r.flow_json, {}).fee;
    if (!fee) continue;
    const item = {
      courier: fee.courier ?? null,
      fee: fee.amount,
      otherRegion: !!buyerRegion && r.region_code !== buyerRegion,
    };
    const key = `${item.courier}:${item.fee}:${item.otherRegion}`;
    if (seen.has(key)) continue;
    seen.add(key);
    items.push(item);
    if (items.length === SUGGESTIONS_KEPT) break;
  }
  return { items: userId === deal.seller_id ? items : [] };
}
