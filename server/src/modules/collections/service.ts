import type { z } from "zod";
import {
  COLLECTION_LIMITS,
  DEFAULT_COUNTING,
  type CatalogFilter,
  type CollectionList,
  type CollectionRecord,
  type CollectionSummary,
  type CoverageCard,
  type collectionInput,
  type collectionPatch,
  type collectionPreviewBody,
} from "@quorvel/domain";
import { ApiError, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import { type Db, inChunks, itemViews } from "../binders/repository";
import { upgradeCounts } from "../allocation/service";
import { type Assignment, assignCopies } from "./assignment";
import {
  countingOf,
  handPickedOf,
  ownCollection,
  percentOf,
  previewOf,
  recordFields,
  rulesOf,
  specOf,
  tally,
  userCollections,
} from "./repository";
import { ruleItemIds } from "./rules";
import type { Notify } from "../wishlists/notify";
import { binderCoverage, speciesOf } from "./coverage";
import type { CollectionTable } from "./tables";

const tooMany = () =>
  new ApiError(409, "too_many_collections", `at most ${COLLECTION_LIMITS.perUser} collections`, {
    limit: COLLECTION_LIMITS.perUser,
  });
export const tooManyPicked = () =>
  new ApiError(409, "too_many_hand_picked", `at most ${COLLECTION_LIMITS.handPicked} hand-picked cards`, {
    limit: COLLECTION_LIMITS.handPicked,
  });

const collator = new Intl.Collator("en", { numeric: true, sensitivity: "base" });

/** Pinned collections first, then by name: "Set 9" before "Set 10", "Éevee" beside "eevee". */
export function byPinAndName(a: { pinned: boolean; name: string }, b: { pinned: boolean; name: string }) {
  return Number(b.pinned) - Number(a.pinned) || collator.compare(a.name, b.name);
}

/** Refuses item ids the catalogue does not know, naming each. */
async function checkItems(db: Db, ids: readonly string[], path: string) {
  const unique = [...new Set(ids)];
  const known = new Set(
    (
      await inChunks(unique, (chunk) =>
        db.selectFrom("items").select("id").where("id", "in", chunk).where("kind", "=", "card").execute(),
      )
    ).map((r) => r.id),
  );
  const issues = ids.flatMap((id, i) =>
    known.has(id) ? [] : [{ path: `${path}.${i}`, code: "unknown_item", message: `no card ${id} in the catalogue` }],
  );
  if (issues.length) throw new ApiError(400, "validation_failed", "some cards are not in the catalogue", { issues });
}

export async function writeHandPicked(db: Db, collectionId: string, includes: string[], excludes: string[]) {
  const unique = (list: string[]) => [...new Set(list)];
  const inc = unique(includes);
  const exc = unique(excludes).filter((id) => !inc.includes(id));
  if (inc.length + exc.length > COLLECTION_LIMITS.handPicked) throw tooManyPicked();
  await db.deleteFrom("collection_cards").where("collection_id", "=", collectionId).execute();
  const now = nowIso();
  const rows = [
    ...inc.map((item_id) => ({ collection_id: collectionId, item_id, kind: "include", created_at: now })),
    ...exc.map((item_id) => ({ collection_id: collectionId, item_id, kind: "exclude", created_at: now })),
  ];
  for (let i = 0; i < rows.length; i += 200)
    await db
      .insertInto("collection_cards")
      .values(rows.slice(i, i + 200))
      .execute();
}

export async function summaryOf(
  db: Db,
  userId: string,
  c: CollectionTable,
  assignment: Assignment,
  upgrades: Map<string, number>,
): Promise<CollectionSummary> {
  const t = await tally(db, userId, specOf(c), countingOf(c));
  return {
    ...recordFields(c),
    progress: {
      percent: percentOf(t.owned, t.total),
      owned: t.owned,
      total: t.total,
      valueOwnedUsd: t.valueOwnedUsd,
      ...(await previewOf(db, t)),
    },
    copyCount: assignment.copyCount.get(c.id) ?? 0,
    incomingCount: assignment.incomingCount.get(c.id) ?? 0,
    upgradeCount: upgrades.get(c.id) ?? 0,
  };
}

export async function listCollections(db: Db, userId: string): Promise<CollectionList> {
  const rows = await userCollections(db, userId);
  const assignment = await assignCopies(db, userId, rows);
  const upgrades = await upgradeCounts(db, userId);
  const items: CollectionSummary[] = [];
  for (const c of rows) items.push(await summaryOf(db, userId, c, assignment, upgrades));
  items.sort(byPinAndName);
  const previewIds = [...new Set(assignment.unsorted.itemIds)].slice(0, 4);
  const views = await itemViews(db, previewIds);
  return {
    items,
    defaultCollection: {
      id: "unsorted",
      copyCount: assignment.unsorted.copyCount,
      incomingCount: assignment.unsorted.incomingCount,
      needsChoice: assignment.unsorted.needsChoice,
      preview: previewIds.flatMap((id) => (views.has(id) ? [views.get(id)!] : [])),
    },
  };
}

export async function collectionRecord(db: Db, userId: string, c: CollectionTable): Promise<CollectionRecord> {
  const all = await userCollections(db, userId);
  const summary = await summaryOf(db, userId, c, await assignCopies(db, userId, all), await upgradeCounts(db, userId));
  const picked = await handPickedOf(db, c.id);
  const ruleCount = await db
    .selectFrom("items")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("id", "in", ruleItemIds(db, rulesOf(c), c.lang_filter))
    .executeTakeFirstOrThrow();
  return {
    ...summary,
    rules: rulesOf(c),
    includes: picked.includes,
    excludes: picked.excludes,
    ...countingOf(c),
    ruleCount: Number(ruleCount.n),
    createdAt: c.created_at,
    updatedAt: c.updated_at,
  };
}

export async function getCollection(db: Db, userId: string, id: string) {
  return collectionRecord(db, userId, await ownCollection(db, userId, id));
}

export async function createCollection(db: Db, userId: string, body: z.output<typeof collectionInput>) {
  const id = await db.transaction().execute(async (trx) => {
    const { n } = await trx
      .selectFrom("collections")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("user_id", "=", userId)
      .executeTakeFirstOrThrow();
    if (Number(n) >= COLLECTION_LIMITS.perUser) throw tooMany();
    await checkItems(trx, body.includes, "includes");
    const now = nowIso();
    const row: CollectionTable = {
      id: newId(),
      user_id: userId,
      name: body.name,
      description: body.description || null,
      pinned: body.pinned ? 1 : 0,
      status: body.status,
      upcoming_start: body.status === "upcoming" ? (body.upcomingStart ?? null) : null,
      rules_json: JSON.stringify(body.rules),
      completion_level: body.completionLevel ?? DEFAULT_COUNTING.completionLevel,
      lang_filter: body.langFilter ?? DEFAULT_COUNTING.langFilter,
      include_jumbo: (body.includeJumbo ?? DEFAULT_COUNTING.includeJumbo) ? 1 : 0,
      include_error_prints: (body.includeErrorPrints ?? DEFAULT_COUNTING.includeErrorPrints) ? 1 : 0,
      created_at: now,
      updated_at: now,
    };
    await trx.insertInto("collections").values(row).execute();
    await writeHandPicked(trx, row.id, body.includes, []);
    return row.id;
  });
  return getCollection(db, userId, id);
}

export async function patchCollection(db: Db, userId: string, id: string, body: z.output<typeof collectionPatch>) {
  await db.transaction().execute(async (trx) => {
    const c = await ownCollection(trx, userId, id);
    const status = body.status ?? c.status;
    // Only an upcoming collection has a start day; any other status clears it.
    const upcomingStart =
      status !== "upcoming" ? null : body.upcomingStart !== undefined ? body.upcomingStart : c.upcoming_start;
    await trx
      .updateTable("collections")
      .set({
        name: body.name ?? c.name,
        description: body.description === undefined ? c.description : body.description || null,
        pinned: body.pinned === undefined ? c.pinned : body.pinned ? 1 : 0,
        status,
        upcoming_start: upcomingStart,
        rules_json: body.rules ? JSON.stringify(body.rules) : c.rules_json,
        completion_level: body.completionLevel ?? c.completion_level,
        lang_filter: body.langFilter ?? c.lang_filter,
        include_jumbo: body.includeJumbo === undefined ? c.include_jumbo : body.includeJumbo ? 1 : 0,
        include_error_prints:
          body.includeErrorPrints === undefined ? c.include_error_prints : body.includeErrorPrints ? 1 : 0,
        updated_at: nowIso(),
      })
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .execute();
    if (body.includes || body.excludes) {
      const kept = await handPickedOf(trx, id);
      const includes = body.includes ?? kept.includes;
      const excludes = body.excludes ?? kept.excludes;
      await checkItems(trx, [...includes, ...excludes], "includes");
      await writeHandPicked(trx, id, includes, excludes);
    }
  });
  return getCollection(db, userId, id);
}

/** Removes a collection, its automatic wishlist and its picks; binders that followed it keep their own rule. */
export async function deleteCollection(db: Db, userId: string, id: string) {
  await db.transaction().execute(async (trx) => {
    await ownCollection(trx, userId, id);
    await removeCollections(trx, userId, [id]);
  });
  return { deleted: true as const };
}

export async function removeCollections(db: Db, userId: string, ids: string[]) {
  if (!ids.length) return;
  await db
    .updateTable("binders")
    .set({ collection_id: null, updated_at: nowIso() })
    .where("user_id", "=", userId)
    .where("collection_id", "in", ids)
    .execute();
  await db
    .deleteFrom("wishlists")
    .where("user_id", "=", userId)
    .where("source", "=", "collection")
    .where("source_id", "in", ids)
    .execute();
  await db.deleteFrom("collection_picks").where("collection_id", "in", ids).execute();
  await db.deleteFrom("collection_cards").where("collection_id", "in", ids).execute();
  await db.deleteFrom("collections").where("user_id", "=", userId).where("id", "in", ids).execute();
}

const PREVIEW_SAMPLE = 12;

export async function previewRules(db: Db, userId: string, body: z.output<typeof collectionPreviewBody>) {
  const counting = { ...DEFAULT_COUNTING, ...stripUndefined(body) };
  const t = await tally(
    db,
    userId,
    {
      rules: body.rules,
      langFilter: counting.langFilter,
      includes: { ids: body.includes },
      excludes: { ids: body.excludes },
    },
    counting,
  );
  const ruleCount = await db
    .selectFrom("items")
    .select((eb) => eb.fn.countAll<number>().as("n"))
    .where("id", "in", ruleItemIds(db, body.rules, counting.langFilter))
    .executeTakeFirstOrThrow();
  const sampleIds = [...t.cards]
    .sort((a, b) => (b.usd ?? 0) - (a.usd ?? 0))
    .slice(0, PREVIEW_SAMPLE)
    .map((c) => c.id);
  const views = await itemViews(db, sampleIds);
  return {
    count: t.cards.length,
    ruleCount: Number(ruleCount.n),
    owned: t.owned,
    sample: sampleIds.flatMap((id) => (views.has(id) ? [views.get(id)!] : [])),
  };
}

function stripUndefined<T extends object>(o: T): Partial<T> {
  return Object.fromEntries(Object.entries(o).filter(([, v]) => v !== undefined)) as Partial<T>;
}

export async function coverage(db: Db, userId: string, id: string) {
  const c = await ownCollection(db, userId, id);
  const t = await tally(db, userId, specOf(c), countingOf(c));
  const binders = await binderCoverage(
    db,
    userId,
    t.cards.map((card) => card.id),
  );
  const picked = await handPickedOf(db, c.id);
  const copies = new Map<string, number>();
  for (const copy of t.copies) copies.set(copy.itemId, (copies.get(copy.itemId) ?? 0) + copy.quantity);
  const cards: CoverageCard[] = t.cards.map(({ variants: _v, printings, ...card }) => ({
    ...card,
    wanted: printings.length,
    owned: t.ownedOf.get(card.id) ?? 0,
    copies: copies.get(card.id) ?? 0,
    binders: binders.get(card.id) ?? 0,
    handPicked: picked.addedAt.has(card.id),
    addedAt: picked.addedAt.get(card.id) ?? null,
  }));
  const listOf = (keep: (n: number) => boolean) => {
    const itemIds = cards.filter((card) => keep(card.binders)).map((card) => card.id);
    return { count: itemIds.length, itemIds };
  };
  return {
    collectionId: c.id,
    owned: t.owned,
    total: t.total,
    copies: t.copies.reduce((sum, copy) => sum + copy.quantity, 0),
    cards,
    unassigned: listOf((n) => n === 0),
    overlaps: listOf((n) => n >= 2),
    species: await speciesOf(db, t.cards),
    languages: [...new Set(t.cards.map((card) => card.language))].sort(),
  };
}

export async function missing(db: Db, userId: string, id: string) {
  const c = await ownCollection(db, userId, id);
  const t = await tally(db, userId, specOf(c), countingOf(c));
  const ids = t.cards.filter((card) => (t.ownedOf.get(card.id) ?? 0) < card.printings.length).map((card) => card.id);
  const views = await itemViews(db, ids);
  const items = ids.flatMap((i) => (views.has(i) ? [views.get(i)!] : []));
  return { count: items.length, items };
}

/** The cards of a collection that the user lacks, with the printings still wanted. */
export async function missingPrintings(db: Db, userId: string, id: string) {
  const c = await ownCollection(db, userId, id);
  const t = await tally(db, userId, specOf(c), countingOf(c));
  const owned = new Map<string, string[]>();
  for (const copy of t.copies) owned.set(copy.itemId, [...(owned.get(copy.itemId) ?? []), copy.variant]);
  return { collection: c, cards: t.cards, owned };
}

export async function includeCard(db: Db, userId: string, id: string, itemId: string) {
  await db.transaction().execute(async (trx) => {
    await ownCollection(trx, userId, id);
    await checkItems(trx, [itemId], "itemId");
    const { n } = await trx
      .selectFrom("collection_cards")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("collection_id", "=", id)
      .executeTakeFirstOrThrow();
    const present = await trx
      .selectFrom("collection_cards")
      .select("kind")
      .where("collection_id", "=", id)
      .where("item_id", "=", itemId)
      .executeTakeFirst();
    if (!present && Number(n) >= COLLECTION_LIMITS.handPicked) throw tooManyPicked();
    await trx
      .insertInto("collection_cards")
      .values({ collection_id: id, item_id: itemId, kind: "include", created_at: nowIso() })
      .onConflict((oc) => oc.columns(["collection_id", "item_id"]).doUpdateSet({ kind: "include" }))
      .execute();
    await trx.updateTable("collections").set({ updated_at: nowIso() }).where("id", "=", id).execute();
  });
  return { collection: await getCollection(db, userId, id) };
}

export async function removeIncluded(db: Db, userId: string, id: string, itemId: string) {
  await db.transaction().execute(async (trx) => {
    await ownCollection(trx, userId, id);
    const gone = await trx
      .deleteFrom("collection_cards")
      .where("collection_id", "=", id)
      .where("item_id", "=", itemId)
      .where("kind", "=", "include")
      .executeTakeFirst();
    if (Number(gone.numDeletedRows) === 0) throw notFound("that card is not hand-picked here");
    await trx.updateTable("collections").set({ updated_at: nowIso() }).where("id", "=", id).execute();
  });
  return { collection: await getCollection(db, userId, id) };
}

export async function removeRule(db: Db, userId: string, id: string, index: number) {
  await db.transaction().execute(async (trx) => {
    const c = await ownCollection(trx, userId, id);
    const rules = rulesOf(c);
    if (index >= rules.length) throw notFound("no such rule");
    const next: CatalogFilter[] = rules.filter((_, i) => i !== index);
    await trx
      .updateTable("collections")
      .set({ rules_json: JSON.stringify(next), updated_at: nowIso() })
      .where("id", "=", id)
      .where("user_id", "=", userId)
      .execute();
  });
  return { collection: await getCollection(db, userId, id) };
}

/** Copies of the collection's cards that fit several collections, and where each went. */
export async function picks(db: Db, userId: string, id: string) {
  await ownCollection(db, userId, id);
  const all = await userCollections(db, userId);
  const names = new Map(all.map((c) => [c.id, c.name]));
  const a = await assignCopies(db, userId, all);
  const copyIds = [...a.fits].filter(([, list]) => list.length > 1 && list.includes(id)).map(([copyId]) => copyId);
  const rows = await inChunks(copyIds, (chunk) =>
    db
      .selectFrom("copies")
      .select(["id", "item_id", "variant", "condition"])
      .where("id", "in", chunk)
      .where("user_id", "=", userId)
      .execute(),
  );
  const views = await itemViews(
    db,
    rows.map((r) => r.item_id),
  );
  return {
    items: rows.flatMap((r) =>
      views.has(r.item_id)
        ? [
            {
              copyId: r.id,
              item: views.get(r.item_id)!,
              variant: r.variant,
              condition: r.condition,
              fits: (a.fits.get(r.id) ?? []).map((cid) => ({ id: cid, name: names.get(cid) ?? "" })),
              assignedTo: a.assigned.get(r.id) ?? null,
            },
          ]
        : [],
    ),
  };
}

/**
 * Puts new copies into a collection the user chose for them (the scanner's target): those
 * that fit it are picked for it, the rest stay where the rules put them. Runs in the caller's
 * transaction; answers how many were picked.
 */
export async function pickFittingCopies(trx: Db, userId: string, id: string, copyIds: string[]): Promise<number> {
  const a = await assignCopies(trx, userId, await userCollections(trx, userId));
  const now = nowIso();
  let picked = 0;
  for (const copyId of new Set(copyIds)) {
    if (!(a.fits.get(copyId) ?? []).includes(id)) continue;
    await trx
      .insertInto("collection_picks")
      .values({ copy_id: copyId, user_id: userId, collection_id: id, created_at: now })
      .onConflict((oc) => oc.column("copy_id").doUpdateSet({ collection_id: id, created_at: now }))
      .execute();
    picked += 1;
  }
  return picked;
}

/** Assigns the given copies to this collection; each must be the user's and fit it. */
export async function pickCopies(db: Db, userId: string, id: string, copyIds: string[]) {
  await db.transaction().execute(async (trx) => {
    await ownCollection(trx, userId, id);
    const all = await userCollections(trx, userId);
    const a = await assignCopies(trx, userId, all);
    const refused = copyIds.filter((copyId) => !(a.fits.get(copyId) ?? []).includes(id));
    if (refused.length)
      throw new ApiError(409, "copy_does_not_fit", "some copies are not yours or do not fit this collection", {
        copyIds: refused,
      });
    const now = nowIso();
    for (const copyId of new Set(copyIds))
      await trx
        .insertInto("collection_picks")
        .values({ copy_id: copyId, user_id: userId, collection_id: id, created_at: now })
        .onConflict((oc) => oc.column("copy_id").doUpdateSet({ collection_id: id, created_at: now }))
        .execute();
  });
  return picks(db, userId, id);
}

/** The release day of the chosen sets that is still ahead in the Philippines, if any. */
export async function releaseHint(db: Db, setIds: string[]) {
  if (!setIds.length) return { date: null, setName: null };
  const today = new Date(Date.now() + 8 * 3_600_000).toISOString().slice(0, 10);
  const row = await db
    .selectFrom("sets")
    .select(["name", "release_date"])
    .where("id", "in", setIds)
    .where("release_date", ">", today)
    .orderBy("release_date", "desc")
    .executeTakeFirst();
  return { date: row?.release_date ?? null, setName: row?.name ?? null };
}

/** Upcoming collections whose start day has come (in Philippine time) turn active. */
export async function activateDue(db: Db, now = new Date()) {
  const today = new Date(now.getTime() + 8 * 3_600_000).toISOString().slice(0, 10);
  const due = await db
    .selectFrom("collections")
    .select(["id", "user_id", "name"])
    .where("status", "=", "upcoming")
    .where("upcoming_start", "<=", today)
    .execute();
  if (!due.length) return [];
  await db
    .updateTable("collections")
    .set({ status: "active", upcoming_start: null, updated_at: now.toISOString() })
    .where(
      "id",
      "in",
      due.map((d) => d.id),
    )
    .execute();
  return due;
}

/** Starts the collections whose day has come and tells their owners. Answers how many started. */
export async function startDueCollections(db: Db, notify: Notify, now = new Date()): Promise<number> {
  const started = await activateDue(db, now);
  for (const c of started) await notify(c.user_id, "collection_started", { collectionId: c.id, name: c.name });
  return started.length;
}
