import type { z } from "zod";
import type { CatalogFilter, splitBody, SplitPreviewAnswer } from "@quorvel/domain";
import { ApiError } from "../../http/errors";
import { type Db, itemViews, newBinderRow } from "../binders/repository";
import { checkBinderRoom, planFill } from "../binders/service";
import { ownCollection, specOf } from "./repository";
import { ruleItemIds, wantedItemIds } from "./rules";

// Splitting a collection into rule binders. Each proposed binder takes the collection's cards
// its rule names; the coverage check counts the cards that land in no binder or in several.

type ProposedRule = { rule: CatalogFilter; ruleLang: string };

/** Per proposed binder, the ids of the collection's cards its rule takes. */
async function takenBy(db: Db, userId: string, collectionId: string, binders: readonly ProposedRule[]) {
  const c = await ownCollection(db, userId, collectionId);
  const spec = specOf(c);
  const wanted = (await db.selectFrom("items").select("id").where("id", "in", wantedItemIds(db, spec)).execute()).map(
    (r) => r.id,
  );
  const taken: string[][] = [];
  for (const b of binders)
    taken.push(
      (
        await db
          .selectFrom("items")
          .select("id")
          .where("id", "in", wantedItemIds(db, spec))
          .where("id", "in", ruleItemIds(db, [b.rule], b.ruleLang))
          .execute()
      ).map((r) => r.id),
    );
  return { collection: c, wanted, taken };
}

export async function splitPreview(
  db: Db,
  userId: string,
  collectionId: string,
  binders: readonly ProposedRule[],
): Promise<SplitPreviewAnswer> {
  const { wanted, taken } = await takenBy(db, userId, collectionId, binders);
  const landings = new Map<string, number>();
  for (const ids of taken) for (const id of ids) landings.set(id, (landings.get(id) ?? 0) + 1);
  const unassignedIds = wanted.filter((id) => !landings.has(id));
  const overlapIds = wanted.filter((id) => (landings.get(id) ?? 0) >= 2);
  const views = await itemViews(db, [...unassignedIds, ...overlapIds]);
  const list = (ids: string[]) => ({
    count: ids.length,
    items: ids.flatMap((id) => (views.has(id) ? [views.get(id)!] : [])),
  });
  return {
    total: wanted.length,
    perBinder: taken.map((ids) => ids.length),
    unassigned: list(unassignedIds),
    overlaps: list(overlapIds),
  };
}

/**
 * Creates the binders, each following the collection with its own rule, and plans their
 * pockets, all in one transaction: a refusal leaves nothing behind. A binder whose rule takes
 * none of the collection's cards is refused, since it would stay empty.
 */
export async function splitCollection(db: Db, userId: string, collectionId: string, body: z.output<typeof splitBody>) {
  return db.transaction().execute(async (trx) => {
    const { taken } = await takenBy(trx, userId, collectionId, body.binders);
    const empty = body.binders.filter((_, i) => taken[i].length === 0).map((b) => b.name);
    if (empty.length)
      throw new ApiError(409, "split_binder_empty", `no card of this collection lands in ${empty.join(", ")}`, {
        binders: empty,
      });
    await checkBinderRoom(trx, userId, body.binders.length);
    const created: Array<{ id: string; name: string; planned: number }> = [];
    for (const b of body.binders) {
      const row = newBinderRow(userId, {
        ...b,
        kind: "standard",
        visibility: b.visibility ?? "private",
        collectionId,
        ruleSortKeys: b.ruleSortKeys ?? [{ key: body.ruleSort, dir: "asc" }],
        ruleBreak: b.ruleBreak ?? body.ruleBreak,
        ruleSync: b.ruleSync ?? body.ruleSync,
        autoAssign: b.autoAssign ?? body.autoAssign,
      });
      await trx.insertInto("binders").values(row).execute();
      const filled = await planFill(trx, row, { source: "rule", variants: "default", dryRun: false });
      created.push({ id: row.id, name: row.name, planned: filled.added });
    }
    return { binders: created };
  });
}
