import type { Kysely } from "kysely";
import type { z } from "zod";
import type { Database, BinderTable, ItemTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { json, newId, nowIso } from "../../http/util";
import { applyFilter } from "../catalog/service";
import { itemView } from "../catalog/views";
import {
  binderCapacity,
  binderSortOrDefault,
  perPage,
  type BinderRecord,
  type CatalogFilter,
  type createBinderBody,
} from "@quorvel/domain";
import type { Block, Candidate, PlanLayout, SectionStart, SortKey } from "./planner";
import { sortCandidates } from "./planner";
import { collectionSpec, wantedItemIds, type WantedSpec } from "../collections/rules";

// The rows of the binder family and their views. Every read of a binder by id goes through
// `ownBinder`, which names the owner in the query.

export type Db = Kysely<Database>;
type Section = { name: string; filter: CatalogFilter; start: SectionStart; sort: SortKey[] };

// SQLite limits the values bound to one statement; lists of ids are read in chunks of this size.
const ID_CHUNK = 500;
export const SPECIAL_BULK = "bulk";
export const SPECIAL_SLABS = "slabs";

export async function inChunks<T>(ids: readonly string[], read: (chunk: string[]) => Promise<T[]>): Promise<T[]> {
  const out: T[] = [];
  for (let i = 0; i < ids.length; i += ID_CHUNK) out.push(...(await read(ids.slice(i, i + ID_CHUNK))));
  return out;
}

export function binderView(b: BinderTable): BinderRecord {
  return {
    id: b.id,
    name: b.name,
    kind: b.kind as BinderRecord["kind"],
    visibility: b.visibility as BinderRecord["visibility"],
    isBulk: b.special === SPECIAL_BULK,
    isSlabs: b.special === SPECIAL_SLABS,
    pageRows: b.page_rows,
    pageCols: b.page_cols,
    pageCount: b.page_count,
    sideBySide: b.side_by_side === 1,
    singleFirstPage: b.single_first_page === 1,
    singleLastPage: b.single_last_page === 1,
    openForTrade: b.open_for_trade === 1,
    upForSale: b.up_for_sale === 1,
    salePercent: b.sale_percent,
    tradePercent: b.trade_percent,
    listingVisibility: b.listing_visibility as BinderRecord["listingVisibility"],
    rule: b.rule_json ? json<CatalogFilter>(b.rule_json, {}) : null,
    collectionId: b.collection_id,
    ruleLang: b.rule_lang as BinderRecord["ruleLang"],
    ruleSortKeys: json<BinderRecord["ruleSortKeys"]>(b.rule_sort_json, []),
    ruleSections: json<BinderRecord["ruleSections"]>(b.rule_sections_json, []),
    ruleBreak: b.rule_break as BinderRecord["ruleBreak"],
    ruleSync: b.rule_sync as BinderRecord["ruleSync"],
    autoAssign: b.auto_assign === 1,
    lastSync: b.last_sync_json ? json<BinderRecord["lastSync"]>(b.last_sync_json, null) : null,
    createdAt: b.created_at,
    updatedAt: b.updated_at,
  };
}

export function planLayout(b: BinderTable): PlanLayout {
  const layout = { pageRows: b.page_rows, pageCols: b.page_cols, pageCount: b.page_count };
  return {
    perPage: perPage(layout),
    capacity: binderCapacity(layout),
    sideBySide: b.side_by_side === 1,
    singleFirstPage: b.single_first_page === 1,
    singleLastPage: b.single_last_page === 1,
  };
}

export async function ownBinder(db: Db, userId: string, id: string): Promise<BinderTable> {
  const row = await db
    .selectFrom("binders")
    .selectAll()
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row) throw notFound("no such binder");
  return row;
}

/** A user's binders in the order they were made. */
export function userBinders(db: Db, userId: string): Promise<BinderTable[]> {
  return db
    .selectFrom("binders")
    .selectAll()
    .where("user_id", "=", userId)
    .orderBy("created_at")
    .orderBy("id")
    .execute();
}

/** A binder id given for a copy: it must name one of the owner's binders (null is no binder). */
export async function checkCopyBinder(db: Db, userId: string, binderId: string | null | undefined): Promise<void> {
  if (binderId === null || binderId === undefined) return;
  await ownBinder(db, userId, binderId);
}

export function newBinderRow(
  userId: string,
  body: z.output<typeof createBinderBody>,
  special: string | null = null,
): BinderTable {
  const now = nowIso();
  return {
    id: newId(),
    user_id: userId,
    name: body.name,
    kind: body.kind,
    visibility: body.visibility,
    special,
    page_rows: body.pageRows ?? (body.kind === "slab" ? 2 : 3),
    page_cols: body.pageCols ?? (body.kind === "slab" ? 2 : 3),
    page_count: body.pageCount ?? null,
    side_by_side: (body.sideBySide ?? true) ? 1 : 0,
    single_first_page: body.singleFirstPage ? 1 : 0,
    single_last_page: body.singleLastPage ? 1 : 0,
    open_for_trade: body.openForTrade ? 1 : 0,
    up_for_sale: body.upForSale ? 1 : 0,
    sale_percent: body.salePercent ?? 80,
    trade_percent: body.tradePercent ?? 100,
    listing_visibility: body.listingVisibility ?? "everyone",
    rule_json: body.rule ? JSON.stringify(body.rule) : null,
    collection_id: body.collectionId ?? null,
    rule_lang: body.ruleLang ?? "both",
    rule_sort_json: JSON.stringify(body.ruleSortKeys ?? []),
    rule_sections_json: JSON.stringify(body.ruleSections ?? []),
    rule_break: body.ruleBreak ?? "none",
    rule_sync: body.ruleSync ?? "manual",
    auto_assign: body.autoAssign ? 1 : 0,
    last_sync_json: null,
    created_at: now,
    updated_at: now,
  };
}

/** The special binder (Bulk or Slabs) of a user, made on first use. */
export async function specialBinder(db: Db, userId: string, special: string): Promise<BinderTable> {
  const kept = await db
    .selectFrom("binders")
    .selectAll()
    .where("user_id", "=", userId)
    .where("special", "=", special)
    .executeTakeFirst();
  if (kept) return kept;
  const kind = special === SPECIAL_SLABS ? "slab" : "standard";
  const row = newBinderRow(userId, {
    name: special === SPECIAL_SLABS ? "Slabs" : "Bulk",
    kind,
    visibility: "private",
  });
  await db
    .insertInto("binders")
    .values({ ...row, special })
    .execute();
  return { ...row, special };
}

// ---------------------------------------------------------------------------------------
// Candidates: the cards a rule, a set or a series names, with what sorting needs.

type CandidateRow = Pick<
  ItemTable,
  | "id"
  | "variants"
  | "set_id"
  | "series_id"
  | "name_norm"
  | "release_date"
  | "sort_number"
  | "dex_ids"
  | "rarity"
  | "usd"
>;

function toCandidates(rows: CandidateRow[], variants: "all" | "default"): Candidate[] {
  return rows.flatMap((r) => {
    const list = json<string[]>(r.variants, []);
    const chosen = variants === "all" ? list : list.slice(0, 1);
    return chosen.map((variant, variantIndex) => ({
      itemId: r.id,
      variant,
      variantIndex,
      setId: r.set_id,
      seriesId: r.series_id,
      name: r.name_norm,
      release: r.release_date ?? "9999",
      sortNumber: r.sort_number,
      dex: json<number[]>(r.dex_ids, [])[0] ?? 99_999,
      rarity: r.rarity ?? "",
      usd: r.usd,
    }));
  });
}

const CANDIDATE_COLUMNS = [
  "id",
  "variants",
  "set_id",
  "series_id",
  "name_norm",
  "release_date",
  "sort_number",
  "dex_ids",
  "rarity",
  "usd",
] as const;

/**
 * Cards of the catalogue that a filter names, in a rule's languages; only cards, never sealed
 * products. A binder that follows a collection takes only the collection's cards.
 */
export async function filterCandidates(
  db: Db,
  filter: CatalogFilter,
  lang: string,
  variants: "all" | "default",
  onlyIds?: readonly string[],
  collection?: WantedSpec | null,
): Promise<Candidate[]> {
  const read = async (ids?: string[]) => {
    let q = applyFilter(db.selectFrom("items").selectAll(), filter).where("kind", "=", "card");
    if (lang !== "both") q = q.where("language", "=", lang);
    if (collection) q = q.where("id", "in", wantedItemIds(db, collection));
    if (ids) q = q.where("id", "in", ids);
    return q
      .clearSelect()
      .select([...CANDIDATE_COLUMNS])
      .execute();
  };
  const rows = onlyIds ? await inChunks(onlyIds, read) : await read();
  return toCandidates(rows, variants);
}

/** The rule of a binder as ordered blocks (one per section, or one for the whole rule). */
export async function ruleBlocks(
  db: Db,
  b: BinderTable,
  variants: "all" | "default",
  onlyIds?: readonly string[],
): Promise<Block[] | null> {
  const record = binderView(b);
  const sort = binderSortOrDefault(record.ruleSortKeys) as SortKey[];
  const sections = record.ruleSections as Section[];
  const collection = record.collectionId ? await collectionSpec(db, record.collectionId) : null;
  if (sections.length > 0) {
    const blocks: Block[] = [];
    for (const s of sections) {
      const entries = await filterCandidates(db, s.filter, record.ruleLang, variants, onlyIds, collection);
      blocks.push({ start: s.start, entries: sortCandidates(entries, s.sort.length ? s.sort : sort) });
    }
    return blocks;
  }
  // A binder that follows a collection without a filter of its own takes the whole collection.
  if (!record.rule && !collection) return null;
  const entries = await filterCandidates(db, record.rule ?? {}, record.ruleLang, variants, onlyIds, collection);
  return [{ start: { kind: "continue" }, entries: sortCandidates(entries, sort) }];
}

/** The catalogue views of items, keyed by id. */
export async function itemViews(db: Db, ids: readonly string[]) {
  const unique = [...new Set(ids)];
  const rows = await inChunks(unique, (chunk) => db.selectFrom("items").selectAll().where("id", "in", chunk).execute());
  const setIds = [...new Set(rows.map((r) => r.set_id))];
  const sets = await inChunks(setIds, (chunk) =>
    db.selectFrom("sets").select(["id", "name"]).where("id", "in", chunk).execute(),
  );
  const names = new Map(sets.map((s) => [s.id, s.name]));
  return new Map(rows.map((r) => [r.id, itemView(r, names.get(r.set_id) ?? r.set_id)]));
}

export function refuse(status: number, code: string, message: string, details?: unknown): ApiError {
  return new ApiError(status, code, message, details);
}

/** Plans pockets: one slot per card at its position, written in batches. Answers the new rows. */
export async function insertSlots(
  db: Db,
  binderId: string,
  planned: ReadonlyArray<{ itemId: string; variant: string; position: number }>,
  now = nowIso(),
) {
  const rows = planned.map((p) => ({
    id: newId(),
    binder_id: binderId,
    position: p.position,
    item_id: p.itemId,
    variant: p.variant,
    copy_id: null,
    created_at: now,
  }));
  for (let i = 0; i < rows.length; i += 200)
    await db
      .insertInto("binder_slots")
      .values(rows.slice(i, i + 200))
      .execute();
  return rows;
}

/** Moves slots to new positions in two steps, so that no two slots ever share a position. */
export async function writePositions(db: Db, binderId: string, moves: ReadonlyArray<{ slotId: string; to: number }>) {
  for (let i = 0; i < moves.length; i++)
    await db
      .updateTable("binder_slots")
      .set({ position: -1 - i })
      .where("id", "=", moves[i].slotId)
      .where("binder_id", "=", binderId)
      .execute();
  for (const m of moves)
    await db
      .updateTable("binder_slots")
      .set({ position: m.to })
      .where("id", "=", m.slotId)
      .where("binder_id", "=", binderId)
      .execute();
}

/** The columns of the copy in a pocket, read beside the pocket (the copy joined as `copies`). */
export const PLACED_COPY_COLUMNS = [
  "copies.id as copy_id",
  "copies.variant as copy_variant",
  "copies.language",
  "copies.condition",
  "copies.sealed_condition",
  "copies.grader",
  "copies.grade",
  "copies.quantity",
] as const;

type PlacedCopyRow = {
  copy_id: string | null;
  copy_variant: string | null;
  language: string | null;
  condition: string | null;
  sealed_condition: string | null;
  grader: string | null;
  grade: number | null;
  quantity: number | null;
};

/** The copy in a pocket as answers show it, or null for a pocket without one. */
export function placedCopyView(r: PlacedCopyRow, plannedVariant: string) {
  if (r.copy_id === null) return null;
  return {
    id: r.copy_id,
    variant: r.copy_variant ?? plannedVariant,
    language: r.language ?? "",
    condition: r.condition ?? "",
    sealedCondition: r.sealed_condition,
    grader: r.grader,
    grade: r.grade,
    quantity: r.quantity ?? 1,
  };
}

/** Pockets the user's own binders (not Bulk or Slabs) plan for each card. */
export async function plannedPockets(db: Db, userId: string): Promise<Map<string, number>> {
  const rows = await db
    .selectFrom("binder_slots")
    .innerJoin("binders", "binders.id", "binder_slots.binder_id")
    .select(["binder_slots.item_id", (eb) => eb.fn.countAll<number>().as("n")])
    .where("binders.user_id", "=", userId)
    .where("binders.special", "is", null)
    .groupBy("binder_slots.item_id")
    .execute();
  return new Map(rows.map((r) => [r.item_id, Number(r.n)]));
}
