import { json } from "../../http/util";
import { wantedPrintings } from "@quorvel/domain";
import type { Db } from "../binders/repository";
import { countingOf, isActive, specOf, userCollections } from "./repository";
import { wantedItemIds } from "./rules";

/**
 * Copies of each owned card that the user's active collections ask for: one per counted
 * printing. Two collections that want the same card share the copies, so the larger need stands.
 */
export async function collectionNeeds(db: Db, userId: string): Promise<Map<string, number>> {
  const needs = new Map<string, number>();
  for (const c of (await userCollections(db, userId)).filter(isActive)) {
    const rows = await db
      .selectFrom("items")
      .select(["id", "variants"])
      .where("id", "in", wantedItemIds(db, specOf(c)))
      .where("id", "in", (eb) => eb.selectFrom("copies").select("copies.item_id").where("copies.user_id", "=", userId))
      .execute();
    const counting = countingOf(c);
    for (const r of rows) {
      const n = wantedPrintings(json<string[]>(r.variants, []), counting).length;
      needs.set(r.id, Math.max(needs.get(r.id) ?? 0, n));
    }
  }
  return needs;
}
