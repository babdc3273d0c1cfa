import type { z } from "zod";
import {
  COLLECTION_LIMITS,
  DEFAULT_COUNTING,
  type CatalogFilter,
  type CountingOptions,
  type MergeAnswer,
  type collectionMergeBody,
} from "@quorvel/domain";
import { ApiError } from "../../http/errors";
import { nowIso } from "../../http/util";
import type { Db } from "../binders/repository";
import { assignCopies } from "./assignment";
import {
  countingOf,
  handPickedOf,
  ownCollection,
  percentOf,
  previewOf,
  rulesOf,
  specOf,
  tally,
  userCollections,
} from "./repository";
import { ruleItemIds, wantsItem } from "./rules";
import { collectionRecord, removeCollections, tooManyPicked, writeHandPicked } from "./service";
import type { CollectionTable } from "./tables";

// Merging collections into one survivor: the result wants every card any of them wants. The
// plan is computed once and either answered (dry run) or written, so the preview shows
// exactly what the merge does.

type MergeBody = z.output<typeof collectionMergeBody>;

interface MergePlan {
  survivor: CollectionTable;
  sources: CollectionTable[];
  name: string;
  rules: CatalogFilter[];
  includes: string[];
  excludes: string[];
  restored: number;
  counting: CountingOptions;
}

async function planMerge(db: Db, userId: string, survivorId: string, body: MergeBody): Promise<MergePlan> {
  const survivor = await ownCollection(db, userId, survivorId);
  if (body.sourceIds.includes(survivorId))
    throw new ApiError(400, "validation_failed", "the surviving collection cannot merge into itself", {
      issues: [{ path: "sourceIds", message: "leave out the surviving collection" }],
    });
  const sources: CollectionTable[] = [];
  for (const id of body.sourceIds) sources.push(await ownCollection(db, userId, id));
  const all = [survivor, ...sources];

  const seen = new Set<string>();
  const rules = all.flatMap(rulesOf).filter((rule) => {
    const key = JSON.stringify(rule);
    if (seen.has(key)) return false;
    seen.add(key);
    return true;
  });
  if (rules.length > COLLECTION_LIMITS.rules)
    throw new ApiError(
      409,
      "too_many_rules",
      `the merged collection would have more than ${COLLECTION_LIMITS.rules} rules`,
      {
        limit: COLLECTION_LIMITS.rules,
      },
    );

  const picked = await Promise.all(all.map((c) => handPickedOf(db, c.id)));
  const includes = [...new Set(picked.flatMap((p) => p.includes))];
  // A card one collection excluded comes back when another of them wants it.
  const excludes: string[] = [];
  let restored = 0;
  for (let i = 0; i < all.length; i++)
    for (const itemId of picked[i].excludes) {
      if (excludes.includes(itemId) || includes.includes(itemId)) continue;
      let wantedElsewhere = false;
      for (let j = 0; j < all.length && !wantedElsewhere; j++)
        if (j !== i) wantedElsewhere = await wantsItem(db, specOf(all[j]), itemId);
      if (wantedElsewhere) restored += 1;
      else excludes.push(itemId);
    }
  if (includes.length + excludes.length > COLLECTION_LIMITS.handPicked) throw tooManyPicked();
  const kept = countingOf(survivor);
  const counting: CountingOptions = {
    completionLevel: body.completionLevel ?? kept.completionLevel ?? DEFAULT_COUNTING.completionLevel,
    langFilter: body.langFilter ?? kept.langFilter ?? DEFAULT_COUNTING.langFilter,
    includeJumbo: body.includeJumbo ?? kept.includeJumbo ?? DEFAULT_COUNTING.includeJumbo,
    includeErrorPrints: body.includeErrorPrints ?? kept.includeErrorPrints ?? DEFAULT_COUNTING.includeErrorPrints,
  };
  return { survivor, sources, name: body.name ?? survivor.name, rules, includes, excludes, restored, counting };
}

export async function mergeCollections(
  db: Db,
  userId: string,
  survivorId: string,
  body: MergeBody,
): Promise<MergeAnswer> {
  const run = async (trx: Db): Promise<MergeAnswer> => {
    const plan = await planMerge(trx, userId, survivorId, body);
    const ids = [plan.survivor.id, ...plan.sources.map((s) => s.id)];
    const sourceIds = plan.sources.map((s) => s.id);
    const assignment = await assignCopies(trx, userId, await userCollections(trx, userId));
    const movedCopies = sourceIds.reduce((sum, id) => sum + (assignment.copyCount.get(id) ?? 0), 0);
    const binders = await trx
      .selectFrom("binders")
      .select(["id", "name"])
      .where("user_id", "=", userId)
      .where("collection_id", "in", ids)
      .orderBy("created_at")
      .execute();
    const spec = {
      rules: plan.rules,
      langFilter: plan.counting.langFilter,
      includes: { ids: plan.includes },
      excludes: { ids: plan.excludes },
    };
    const t = await tally(trx, userId, spec, plan.counting);
    const common = {
      total: t.total,
      movedCopies,
      deleted: plan.sources.map((s) => ({ id: s.id, name: s.name })),
      binders,
      restoredExcludes: plan.restored,
    };
    if (body.dryRun) {
      const current = await collectionRecord(trx, userId, plan.survivor);
      const ruleCount = await trx
        .selectFrom("items")
        .select((eb) => eb.fn.countAll<number>().as("n"))
        .where("id", "in", ruleItemIds(trx, plan.rules, plan.counting.langFilter))
        .executeTakeFirstOrThrow();
      return {
        dryRun: true,
        ...common,
        collection: {
          ...current,
          name: plan.name,
          rules: plan.rules,
          includes: plan.includes,
          excludes: plan.excludes,
          ...plan.counting,
          ruleCount: Number(ruleCount.n),
          progress: {
            percent: percentOf(t.owned, t.total),
            owned: t.owned,
            total: t.total,
            valueOwnedUsd: t.valueOwnedUsd,
            ...(await previewOf(trx, t)),
          },
          copyCount: current.copyCount + movedCopies,
        },
      };
    }
    const now = nowIso();
    await trx
      .updateTable("collections")
      .set({
        name: plan.name,
        rules_json: JSON.stringify(plan.rules),
        completion_level: plan.counting.completionLevel,
        lang_filter: plan.counting.langFilter,
        include_jumbo: plan.counting.includeJumbo ? 1 : 0,
        include_error_prints: plan.counting.includeErrorPrints ? 1 : 0,
        updated_at: now,
      })
      .where("id", "=", plan.survivor.id)
      .where("user_id", "=", userId)
      .execute();
    await writeHandPicked(trx, plan.survivor.id, plan.includes, plan.excludes);
    // Binders and copy choices follow the result; the merged collections then go.
    await trx
      .updateTable("binders")
      .set({ collection_id: plan.survivor.id, updated_at: now })
      .where("user_id", "=", userId)
      .where("collection_id", "in", sourceIds)
      .execute();
    await trx
      .updateTable("collection_picks")
      .set({ collection_id: plan.survivor.id })
      .where("user_id", "=", userId)
      .where("collection_id", "in", sourceIds)
      .execute();
    await removeCollections(trx, userId, sourceIds);
    const fresh = await ownCollection(trx, userId, plan.survivor.id);
    return { dryRun: false, ...common, collection: await collectionRecord(trx, userId, fresh) };
  };
  return db.transaction().execute(run);
}
