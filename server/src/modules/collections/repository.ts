import {
  type CatalogFilter,
  type CatalogItem,
  type CollectionRecord,
  type CollectionStatus,
  type CompletionLevel,
  type CountingOptions,
  printingServes,
  wantedPrintings,
} from "@quorvel/domain";
import { notFound } from "../../http/errors";
import { json } from "../../http/util";
import { type Db, itemViews } from "../binders/repository";
import { cardPictures } from "../catalog/views";
import { wantedItemIds, type WantedSpec } from "./rules";
import type { CollectionTable } from "./tables";

// The rows of the collection family and the arithmetic of what a collection wants and what
// the user owns of it. Every read of a collection by id goes through `ownCollection`, which
// names the owner in the query.

/** Pictures shown on a collection's card in the list. */
const PREVIEW_SIZE = 4;

export async function ownCollection(db: Db, userId: string, id: string): Promise<CollectionTable> {
  const row = await db
    .selectFrom("collections")
    .selectAll()
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row) throw notFound("no such collection");
  return row;
}

export function userCollections(db: Db, userId: string): Promise<CollectionTable[]> {
  return db.selectFrom("collections").selectAll().where("user_id", "=", userId).orderBy("created_at").execute();
}

export const rulesOf = (c: CollectionTable) => json<CatalogFilter[]>(c.rules_json, []);

export function countingOf(c: CollectionTable): CountingOptions {
  return {
    completionLevel: c.completion_level as CompletionLevel,
    langFilter: c.lang_filter as CountingOptions["langFilter"],
    includeJumbo: c.include_jumbo === 1,
    includeErrorPrints: c.include_error_prints === 1,
  };
}

export const specOf = (c: CollectionTable): WantedSpec => ({
  rules: rulesOf(c),
  langFilter: c.lang_filter,
  includes: { collectionId: c.id },
  excludes: { collectionId: c.id },
});

export const isActive = (c: CollectionTable) => c.status === "active";

export async function handPickedOf(db: Db, collectionId: string) {
  const rows = await db
    .selectFrom("collection_cards")
    .select(["item_id", "kind", "created_at"])
    .where("collection_id", "=", collectionId)
    .orderBy("created_at")
    .execute();
  return {
    includes: rows.filter((r) => r.kind === "include").map((r) => r.item_id),
    excludes: rows.filter((r) => r.kind === "exclude").map((r) => r.item_id),
    addedAt: new Map(rows.filter((r) => r.kind === "include").map((r) => [r.item_id, r.created_at])),
  };
}

export interface WantedCard {
  id: string;
  name: string;
  number: string | null;
  setId: string;
  setName: string;
  rarity: string | null;
  releaseDate: string | null;
  picture: string | null;
  variants: string[];
  usd: number | null;
  dexIds: number[];
  language: string;
  /** The printings counted ("" is any printing). */
  printings: string[];
}

export interface OwnedCopy {
  id: string;
  itemId: string;
  variant: string;
  quantity: number;
  binderId: string | null;
}

/** What a collection wants and what of it the user owns. */
export interface Tally {
  cards: WantedCard[];
  copies: OwnedCopy[];
  /** Per card id: how many of its counted printings are owned. */
  ownedOf: Map<string, number>;
  owned: number;
  total: number;
  valueOwnedUsd: number;
}

/** Reads the wanted cards in catalogue order and the user's copies of them, and counts. */
export async function tally(
  db: Db,
  userId: string,
  spec: WantedSpec,
  counting: Pick<CountingOptions, "completionLevel" | "includeJumbo" | "includeErrorPrints">,
): Promise<Tally> {
  // One pass over the wanted cards, each beside the user's copies of it, so that the rules
  // are evaluated once.
  // Driven from the wanted ids, so that the catalogue is read by key, never scanned.
  const joined = await db
    .selectFrom(wantedItemIds(db, spec).as("wanted"))
    .innerJoin("items", "items.id", "wanted.id")
    .innerJoin("sets", "sets.id", "items.set_id")
    .leftJoin("copies", (j) =>
      j.onRef("copies.item_id", "=", "items.id").on("copies.user_id", "=", userId).on("copies.quantity", ">", 0),
    )
    .select([
      "items.id",
      "items.kind",
      "items.name",
      "items.number",
      "items.set_id",
      "items.series_id",
      "sets.name as set_name",
      "items.rarity",
      "items.release_date",
      "items.variants",
      "items.usd",
      "items.dex_ids",
      "items.language",
      "copies.id as copy_id",
      "copies.variant as copy_variant",
      "copies.quantity as copy_quantity",
      "copies.binder_id as copy_binder_id",
    ])
    .orderBy("items.release_date")
    .orderBy("items.set_id")
    .orderBy("items.sort_number")
    .orderBy("items.id")
    .execute();
  const copies: OwnedCopy[] = [];
  const rows: typeof joined = [];
  for (const r of joined) {
    if (r.copy_id)
      copies.push({
        id: r.copy_id,
        itemId: r.id,
        variant: r.copy_variant ?? "",
        quantity: r.copy_quantity ?? 0,
        binderId: r.copy_binder_id,
      });
    if (rows[rows.length - 1]?.id !== r.id) rows.push(r);
  }
  const variantsOwned = new Map<string, string[]>();
  for (const c of copies) variantsOwned.set(c.itemId, [...(variantsOwned.get(c.itemId) ?? []), c.variant]);
  const ownedOf = new Map<string, number>();
  let owned = 0;
  let total = 0;
  let valueOwnedUsd = 0;
  const cards = rows.map((r) => {
    const variants = json<string[]>(r.variants, []);
    const printings = wantedPrintings(variants, counting);
    const have = variantsOwned.get(r.id) ?? [];
    const n = printings.filter((p) => have.some((v) => printingServes(v, p))).length;
    ownedOf.set(r.id, n);
    owned += n;
    total += printings.length;
    if (n > 0) valueOwnedUsd += r.usd ?? 0;
    return {
      id: r.id,
      name: r.name,
      number: r.number,
      setId: r.set_id,
      setName: r.set_name,
      rarity: r.rarity,
      releaseDate: r.release_date,
      picture: cardPictures(r)?.small ?? null,
      variants,
      usd: r.usd,
      dexIds: json<number[]>(r.dex_ids, []),
      language: r.language,
      printings,
    };
  });
  return { cards, copies, ownedOf, owned, total, valueOwnedUsd: Math.round(valueOwnedUsd * 100) / 100 };
}

export const percentOf = (owned: number, total: number) => (total ? Math.floor((owned / total) * 1000) / 10 : 0);

/** A few of the dearest wanted cards, and whether each is owned. */
export async function previewOf(db: Db, t: Tally): Promise<{ preview: CatalogItem[]; previewOwned: boolean[] }> {
  const picked = [...t.cards].sort((a, b) => (b.usd ?? 0) - (a.usd ?? 0)).slice(0, PREVIEW_SIZE);
  const views = await itemViews(
    db,
    picked.map((c) => c.id),
  );
  const shown = picked.filter((c) => views.has(c.id));
  return {
    preview: shown.map((c) => views.get(c.id)!),
    previewOwned: shown.map((c) => (t.ownedOf.get(c.id) ?? 0) > 0),
  };
}

export function recordFields(c: CollectionTable) {
  return {
    id: c.id,
    name: c.name,
    description: c.description,
    pinned: c.pinned === 1,
    status: c.status as CollectionStatus,
    upcomingStart: c.upcoming_start,
  };
}

export type CollectionCounts = Pick<CollectionRecord, "copyCount" | "incomingCount" | "upgradeCount">;
