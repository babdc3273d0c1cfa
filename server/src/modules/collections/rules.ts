import { sql, type SelectQueryBuilder } from "kysely";
import type { CatalogFilter } from "@quorvel/domain";
import type { Database } from "../../db/schema";
import type { Db } from "../binders/repository";
import { applyFilter } from "../catalog/service";

// Which cards a collection wants, evaluated by the database: the union of its rules (each a
// catalogue filter, in the collection's language), plus its hand-picked cards, minus the
// ones it excludes. The answer is a subquery of item ids to be joined or counted, so a rule
// that names much of the catalogue never brings the catalogue into memory.

type IdQuery = SelectQueryBuilder<Database, "items" | "collection_cards", { id: string }>;

/** Hand-picked cards, stored with a collection or given as a list (an unsaved rule being previewed). */
export type HandPicked = { collectionId: string } | { ids: readonly string[] };

export interface WantedSpec {
  rules: readonly CatalogFilter[];
  langFilter: string;
  includes: HandPicked;
  excludes: HandPicked;
}

/** The cards the rules alone name. */
export function ruleItemIds(db: Db, rules: readonly CatalogFilter[], langFilter: string): IdQuery {
  const one = (filter: CatalogFilter) => {
    let q = applyFilter(db.selectFrom("items").selectAll(), filter).where("kind", "=", "card");
    if (langFilter !== "both") q = q.where("language", "=", langFilter);
    return q.clearSelect().select("items.id as id");
  };
  if (!rules.length) return db.selectFrom("items").select("items.id as id").where(sql<boolean>`1 = 0`) as IdQuery;
  let query = one(rules[0]) as IdQuery;
  for (const rule of rules.slice(1)) query = query.union(one(rule) as IdQuery);
  return query;
}

function handPicked(db: Db, picked: HandPicked, kind: "include" | "exclude"): IdQuery | null {
  if ("collectionId" in picked)
    return db
      .selectFrom("collection_cards")
      .select("collection_cards.item_id as id")
      .where("collection_cards.collection_id", "=", picked.collectionId)
      .where("collection_cards.kind", "=", kind) as IdQuery;
  if (!picked.ids.length) return null;
  return db
    .selectFrom("items")
    .select("items.id as id")
    .where("items.id", "in", [...picked.ids]) as IdQuery;
}

/** The ids of every card the collection wants. */
export function wantedItemIds(db: Db, spec: WantedSpec): IdQuery {
  let query = ruleItemIds(db, spec.rules, spec.langFilter);
  const included = handPicked(db, spec.includes, "include");
  if (included) query = query.union(included);
  const excluded = handPicked(db, spec.excludes, "exclude");
  if (excluded) query = query.except(excluded);
  return query;
}

/** Whether one card is wanted: the same evaluation narrowed to the card. */
export async function wantsItem(db: Db, spec: WantedSpec, itemId: string): Promise<boolean> {
  const row = await db
    .selectFrom("items")
    .select("id")
    .where("id", "=", itemId)
    .where("id", "in", wantedItemIds(db, spec))
    .executeTakeFirst();
  return !!row;
}

/** What a stored collection wants, for families that follow one (binders, wishlists, extras). */
export async function collectionSpec(db: Db, collectionId: string): Promise<WantedSpec | null> {
  const c = await db
    .selectFrom("collections")
    .select(["id", "rules_json", "lang_filter"])
    .where("id", "=", collectionId)
    .executeTakeFirst();
  if (!c) return null;
  return {
    rules: JSON.parse(c.rules_json) as CatalogFilter[],
    langFilter: c.lang_filter,
    includes: { collectionId: c.id },
    excludes: { collectionId: c.id },
  };
}
