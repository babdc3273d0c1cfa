import type { Kysely, Transaction } from "kysely";
import {
  DECK_LIMITS,
  type CatalogItem,
  type DeckAnalysis,
  type DeckDetail,
  type DeckFormat,
  type DeckImportPreview,
  type DeckInput,
  type DeckRecord,
  type deckPatch,
} from "@quorvel/domain";
import type { z } from "zod";
import type { Database, ItemTable } from "../../db/schema";
import { ApiError, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import { likeContains } from "../../db/like";
import { normalizeName } from "../catalog/text";
import { inChunks, itemViews } from "../wishlists/items";
import { addWishItems, createWishlist } from "../wishlists/service";
import type { DeckTable } from "../wishlists/tables";
import { parseDeckList } from "./deck-list";
import { type RuleCard, deckIssues, sectionOf } from "./rules";

type Db = Kysely<Database> | Transaction<Database>;
type CardCount = { itemId: string; count: number };

const tooManyDecks = () =>
  new ApiError(409, "too_many_decks", `at most ${DECK_LIMITS.decksPerUser} decks`, { limit: DECK_LIMITS.decksPerUser });

/** The same card named twice in one request counts once, with both counts added. */
function mergeCards(cards: CardCount[]): CardCount[] {
  const merged = new Map<string, number>();
  for (const c of cards) merged.set(c.itemId, (merged.get(c.itemId) ?? 0) + c.count);
  return [...merged].map(([itemId, count]) => ({ itemId, count: Math.min(count, DECK_LIMITS.countMax) }));
}

async function itemRows(db: Db, ids: string[]): Promise<Map<string, ItemTable>> {
  const rows = await inChunks([...new Set(ids)], (chunk) =>
    db.selectFrom("items").selectAll().where("id", "in", chunk).execute(),
  );
  return new Map(rows.map((r) => [r.id, r]));
}

const ruleCard = (row: ItemTable, count: number): RuleCard => ({
  itemId: row.id,
  count,
  kind: row.kind,
  name: row.name,
  category: row.category,
  stage: row.stage,
  regulationMark: row.regulation_mark,
  releaseDate: row.release_date,
});

/**
 * Counts, rule problems and, per card, how many copies the user owns of that card name (any
 * printing plays the same) against how many the deck needs.
 */
export async function analyzeDeck(
  db: Db,
  userId: string,
  format: DeckFormat,
  input: CardCount[],
): Promise<DeckAnalysis> {
  const cards = mergeCards(input);
  const rows = await itemRows(
    db,
    cards.map((c) => c.itemId),
  );
  const known = cards.filter((c) => rows.has(c.itemId));
  const rules = known.map((c) => ruleCard(rows.get(c.itemId)!, c.count));
  const issues = [
    ...cards.filter((c) => !rows.has(c.itemId)).map((c) => ({ code: "unknown_card" as const, itemId: c.itemId })),
    ...deckIssues(format, rules),
  ];
  const counts = { pokemon: 0, trainer: 0, energy: 0 };
  for (const r of rules) if (r.kind === "card") counts[sectionOf(r)] += r.count;

  const ownedByName = await ownedOfNames(
    db,
    userId,
    rules.map((r) => r.name),
  );
  // Copies of one name serve the deck's rows of that name in turn.
  const left = new Map(ownedByName);
  const owned = rules.map((r) => {
    const key = normalizeName(r.name);
    const have = Math.min(r.count, left.get(key) ?? 0);
    left.set(key, (left.get(key) ?? 0) - have);
    return { itemId: r.itemId, need: r.count, owned: have, missing: r.count - have };
  });
  return {
    format,
    total: cards.reduce((n, c) => n + c.count, 0),
    counts,
    legal: issues.length === 0,
    issues,
    cards: owned,
    missingCount: owned.reduce((n, c) => n + c.missing, 0),
  };
}

/** Copies the user owns of each card name, any printing, keyed by the folded name. */
async function ownedOfNames(db: Db, userId: string, names: string[]): Promise<Map<string, number>> {
  const folded = [...new Set(names.map(normalizeName))];
  if (!folded.length) return new Map();
  const rows = await inChunks(folded, (chunk) =>
    db
      .selectFrom("copies")
      .innerJoin("items", "items.id", "copies.item_id")
      .select(["items.name_norm", (eb) => eb.fn.sum<number>("copies.quantity").as("quantity")])
      .where("copies.user_id", "=", userId)
      .where("items.name_norm", "in", chunk)
      .groupBy("items.name_norm")
      .execute(),
  );
  return new Map(rows.map((r) => [r.name_norm, Number(r.quantity)]));
}

export async function ownDeck(db: Db, userId: string, id: string): Promise<DeckTable> {
  const row = await db
    .selectFrom("decks")
    .selectAll()
    .where("id", "=", id)
    .where("user_id", "=", userId)
    .executeTakeFirst();
  if (!row) throw notFound("no such deck");
  return row;
}

async function deckCards(db: Db, deckId: string): Promise<CardCount[]> {
  const rows = await db
    .selectFrom("deck_cards")
    .select(["item_id", "count"])
    .where("deck_id", "=", deckId)
    .orderBy("position")
    .execute();
  return rows.map((r) => ({ itemId: r.item_id, count: r.count }));
}

async function recordOf(db: Db, row: DeckTable, cards: CardCount[]): Promise<DeckRecord> {
  const views = await itemViews(
    db,
    cards.map((c) => c.itemId),
  );
  return {
    id: row.id,
    name: row.name,
    format: row.format as DeckFormat,
    description: row.description,
    cardCount: cards.reduce((n, c) => n + c.count, 0),
    cards: cards.map((c) => {
      const item = views.get(c.itemId) ?? null;
      return { itemId: c.itemId, count: c.count, section: sectionOf({ category: item?.category ?? null }), item };
    }),
    createdAt: row.created_at,
    updatedAt: row.updated_at,
  };
}

export async function deckDetail(db: Db, userId: string, id: string): Promise<DeckDetail> {
  const row = await ownDeck(db, userId, id);
  const cards = await deckCards(db, id);
  const record = await recordOf(db, row, cards);
  return { ...record, analysis: await analyzeDeck(db, userId, record.format, cards) };
}

export async function listDecks(db: Db, userId: string) {
  const rows = await db
    .selectFrom("decks")
    .selectAll()
    .where("user_id", "=", userId)
    .orderBy("updated_at", "desc")
    .orderBy("id")
    .execute();
  const out = [];
  for (const row of rows) {
    const cards = await deckCards(db, row.id);
    const analysis = await analyzeDeck(db, userId, row.format as DeckFormat, cards);
    const { cards: _cards, ...summary } = await recordOf(db, row, []);
    out.push({ ...summary, cardCount: analysis.total, missingCount: analysis.missingCount });
  }
  return out;
}

/** Cards must exist in the catalogue; an unknown id refuses the write and names the row. */
async function checkCards(db: Db, cards: CardCount[]): Promise<void> {
  const rows = await itemRows(
    db,
    cards.map((c) => c.itemId),
  );
  const issues = cards.flatMap((c, i) =>
    rows.has(c.itemId) ? [] : [{ path: `cards.${i}.itemId`, code: "unknown_item", message: `no card ${c.itemId}` }],
  );
  if (issues.length) throw new ApiError(400, "validation_failed", "some cards are not in the catalogue", { issues });
}

async function writeCards(trx: Transaction<Database>, deckId: string, cards: CardCount[]) {
  await trx.deleteFrom("deck_cards").where("deck_id", "=", deckId).execute();
  if (cards.length)
    await trx
      .insertInto("deck_cards")
      .values(cards.map((c, position) => ({ deck_id: deckId, item_id: c.itemId, count: c.count, position })))
      .execute();
}

export async function createDeck(db: Kysely<Database>, userId: string, input: DeckInput): Promise<DeckDetail> {
  const cards = mergeCards(input.cards);
  await checkCards(db, cards);
  const id = await db.transaction().execute(async (trx) => {
    const { n } = await trx
      .selectFrom("decks")
      .select((eb) => eb.fn.countAll<number>().as("n"))
      .where("user_id", "=", userId)
      .executeTakeFirstOrThrow();
    if (Number(n) >= DECK_LIMITS.decksPerUser) throw tooManyDecks();
    const now = nowIso();
    const row: DeckTable = {
      id: newId(),
      user_id: userId,
      name: input.name,
      format: input.format,
      description: input.description ? input.description : null,
      created_at: now,
      updated_at: now,
    };
    await trx.insertInto("decks").values(row).execute();
    await writeCards(trx, row.id, cards);
    return row.id;
  });
  return deckDetail(db, userId, id);
}

export async function editDeck(
  db: Kysely<Database>,
  userId: string,
  id: string,
  patch: z.output<typeof deckPatch>,
): Promise<DeckDetail> {
  const cards = patch.cards ? mergeCards(patch.cards) : null;
  if (cards) await checkCards(db, cards);
  await db.transaction().execute(async (trx) => {
    const row = await ownDeck(trx, userId, id);
    await trx
      .updateTable("decks")
      .set({
        name: patch.name ?? row.name,
        format: patch.format ?? row.format,
        description: patch.description === undefined ? row.description : patch.description || null,
        updated_at: nowIso(),
      })
      .where("id", "=", id)
      .execute();
    if (cards) await writeCards(trx, id, cards);
  });
  return deckDetail(db, userId, id);
}

export async function deleteDeck(db: Db, userId: string, id: string): Promise<void> {
  await ownDeck(db, userId, id);
  await db.deleteFrom("decks").where("id", "=", id).where("user_id", "=", userId).execute();
}

/**
 * Puts the cards the deck is missing on a wishlist: the one named, or a new list named after
 * the deck. A card already on that list has its wanted count raised, never lowered.
 */
export async function wishlistMissing(db: Kysely<Database>, userId: string, id: string, wishlistId?: string) {
  const deck = await deckDetail(db, userId, id);
  const missing = deck.analysis.cards.filter((c) => c.missing > 0);
  // A new list for nothing would only be an empty list to delete again.
  if (!missing.length && !wishlistId) throw new ApiError(409, "nothing_missing", "you own every card of this deck");
  const targetId =
    wishlistId ??
    (await createWishlist(db, userId, { name: deck.name, visibility: "private" }, { kind: "deck", id })).id;
  if (!missing.length) return { wishlistId: targetId, added: 0, updated: 0 };
  const { added, updated } = await addWishItems(
    db,
    userId,
    targetId,
    missing.map((c) => ({ itemId: c.itemId, quantity: Math.min(c.missing, 99), priority: "normal" as const })),
    { merge: true },
  );
  return { wishlistId: targetId, added: added.length, updated };
}

// ---------------------------------------------------------------------------------------
// Finding cards: import, search and printings

/** English printings first, then the newest, so a bare name finds the card players mean. */
const preferred = (a: ItemTable, b: ItemTable) =>
  Number(b.language === "en") - Number(a.language === "en") ||
  (b.release_date ?? "").localeCompare(a.release_date ?? "") ||
  a.id.localeCompare(b.id);

async function bySetAndNumber(db: Db, setCode: string, number: string): Promise<ItemTable | undefined> {
  const sets = await db
    .selectFrom("sets")
    .select("id")
    .where((eb) => eb.or([eb("abbreviation", "=", setCode), eb("id", "=", setCode.toLowerCase())]))
    .execute();
  if (!sets.length) return undefined;
  const numbers = [...new Set([number, number.replace(/^0+(?=\d)/, "")])];
  const rows = await db
    .selectFrom("items")
    .selectAll()
    .where(
      "set_id",
      "in",
      sets.map((s) => s.id),
    )
    .where("number", "in", numbers)
    .where("kind", "=", "card")
    .execute();
  return rows.sort(preferred)[0];
}

async function byName(db: Db, name: string): Promise<ItemTable | undefined> {
  const names = [...new Set([normalizeName(name), normalizeName(name.replace(/^basic\s+/i, ""))])];
  const rows = await db
    .selectFrom("items")
    .selectAll()
    .where("name_norm", "in", names)
    .where("kind", "=", "card")
    .execute();
  return rows.sort(preferred)[0];
}

/**
 * Reads a pasted list and finds each card: by set code and number first, then by name.
 * Lines that cannot be read or whose card is not in the catalogue come back in `unmatched`.
 */
export async function importPreview(db: Db, text: string): Promise<DeckImportPreview> {
  const { lines, unreadable } = parseDeckList(text, DECK_LIMITS.importLinesMax);
  const unmatched: DeckImportPreview["unmatched"] = unreadable.map((u) => ({ ...u, reason: "unreadable" }));
  const found: { line: number; itemId: string; count: number }[] = [];
  const rawLines = text.split(/\r?\n/);
  for (const l of lines) {
    let item = l.setCode && l.number ? await bySetAndNumber(db, l.setCode, l.number) : undefined;
    // A name that ends like a set code and number ("Mewtwo GX 72") is tried whole as well.
    if (!item && l.setCode) item = await byName(db, `${l.name} ${l.setCode} ${l.number}`);
    item ??= await byName(db, l.name);
    if (item) found.push({ line: l.line, itemId: item.id, count: l.count });
    else unmatched.push({ line: l.line, text: rawLines[l.line - 1].trim().slice(0, 200), reason: "not_found" });
  }
  const views = await itemViews(
    db,
    found.map((f) => f.itemId),
  );
  unmatched.sort((a, b) => a.line - b.line);
  return {
    cards: found.map((f) => {
      const item = views.get(f.itemId) ?? null;
      return { ...f, section: sectionOf({ category: item?.category ?? null }), item };
    }),
    unmatched,
  };
}

const SEARCH_SCAN = 200;

/** Cards for the deck builder whose name contains the text, English and newest first. */
export async function searchCards(db: Db, q: { q: string; limit: number }): Promise<CatalogItem[]> {
  const rows = await db
    .selectFrom("items")
    .selectAll()
    .where("kind", "=", "card")
    .where(likeContains("name_norm", normalizeName(q.q)))
    .limit(SEARCH_SCAN)
    .execute();
  const picked = rows.sort(preferred).slice(0, q.limit);
  const views = await itemViews(
    db,
    picked.map((r) => r.id),
  );
  return picked.flatMap((r) => views.get(r.id) ?? []);
}

/** Every printing of the card's name, so that a deck can swap one printing for another. */
export async function printings(db: Db, itemId: string): Promise<CatalogItem[]> {
  const item = await db.selectFrom("items").select(["name_norm"]).where("id", "=", itemId).executeTakeFirst();
  if (!item) throw notFound("no such item");
  const rows = await db
    .selectFrom("items")
    .selectAll()
    .where("name_norm", "=", item.name_norm)
    .where("kind", "=", "card")
    .limit(SEARCH_SCAN)
    .execute();
  rows.sort(preferred);
  const views = await itemViews(
    db,
    rows.map((r) => r.id),
  );
  return rows.flatMap((r) => views.get(r.id) ?? []);
}
