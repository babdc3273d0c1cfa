import { type Db, inChunks } from "../binders/repository";
import type { WantedCard } from "./repository";

// Which of a collection's cards the user's binders plan a pocket for, and the species the
// collection holds (the split dialog proposes binders by species).

/** Per card id: how many of the user's own binders (not Bulk or Slabs) plan a pocket for it. */
export async function binderCoverage(db: Db, userId: string, itemIds: readonly string[]) {
  const rows = await inChunks([...new Set(itemIds)], (chunk) =>
    db
      .selectFrom("binder_slots")
      .innerJoin("binders", "binders.id", "binder_slots.binder_id")
      .select(["binder_slots.item_id", (eb) => eb.fn.count<number>("binders.id").distinct().as("n")])
      .where("binders.user_id", "=", userId)
      .where("binders.special", "is", null)
      .where("binder_slots.item_id", "in", chunk)
      .groupBy("binder_slots.item_id")
      .execute(),
  );
  return new Map(rows.map((r) => [r.item_id, Number(r.n)]));
}

// Species names come from the catalogue, which changes only when it is seeded; they are read
// once per process (a few thousand short rows), not on every coverage.
let speciesNames: Promise<Map<number, string>> | null = null;

/** A species is named after the shortest English card that shows it alone ("Pikachu", not "Pikachu ex"). */
async function readSpeciesNames(db: Db): Promise<Map<number, string>> {
  const rows = await db
    .selectFrom("item_dex")
    .innerJoin("items", "items.id", "item_dex.item_id")
    .select(["item_dex.dex_id", "items.name", "items.dex_ids"])
    .where("items.language", "=", "en")
    .where("items.kind", "=", "card")
    .execute();
  const names = new Map<number, string>();
  for (const r of rows) {
    if (r.dex_ids !== `[${r.dex_id}]`) continue;
    const kept = names.get(r.dex_id);
    if (!kept || r.name.length < kept.length || (r.name.length === kept.length && r.name < kept))
      names.set(r.dex_id, r.name);
  }
  return names;
}

/** The species of the cards with their card counts, most cards first. */
export async function speciesOf(db: Db, cards: readonly WantedCard[]) {
  const counts = new Map<number, number>();
  for (const card of cards) for (const dex of new Set(card.dexIds)) counts.set(dex, (counts.get(dex) ?? 0) + 1);
  speciesNames ??= readSpeciesNames(db).catch((err) => {
    speciesNames = null;
    throw err;
  });
  const names = await speciesNames;
  return [...counts]
    .map(([dexId, count]) => ({ dexId, name: names.get(dexId) ?? null, count }))
    .sort((a, b) => b.count - a.count || a.dexId - b.dexId);
}
