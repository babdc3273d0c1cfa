import type { BinderTable } from "../../db/schema";
import { nowIso } from "../../http/util";
import { candidateKey, type Candidate } from "./planner";
import {
  type Db,
  insertSlots,
  planLayout,
  ruleBlocks,
  SPECIAL_BULK,
  SPECIAL_SLABS,
  specialBinder,
  userBinders,
  writePositions,
} from "./repository";
import { applyPlacements, sortInPlan } from "./service";

// Binders that take cards by themselves: new copies find their binder, and every night the
// binders that add new cards at the end take the catalogue's new matches.

async function fitsRule(db: Db, b: BinderTable, itemId: string): Promise<boolean> {
  const blocks = await ruleBlocks(db, b, "default", [itemId]);
  return !!blocks?.some((block) => block.entries.length > 0);
}

/**
 * The binder a copy added without a binder goes to: the first binder whose rule takes
 * new cards and fits it, else Bulk (Slabs for a graded copy). A user without binders keeps
 * loose copies. The copy also takes an empty planned pocket of its card there, if one waits.
 */
export async function autoAssign(
  db: Db,
  userId: string,
  copy: { id: string; item_id: string; grader: string | null },
): Promise<string | null> {
  const binders = await userBinders(db, userId);
  if (!binders.length) return null;
  let target: BinderTable | undefined;
  for (const b of binders) {
    if (b.special || b.auto_assign !== 1) continue;
    if (await fitsRule(db, b, copy.item_id)) {
      target = b;
      break;
    }
  }
  target ??= await specialBinder(db, userId, copy.grader ? SPECIAL_SLABS : SPECIAL_BULK);
  return target.id;
}

/** After a copy was assigned: it fills an empty pocket of its card in that binder, if one waits. */
export async function placeAssigned(db: Db, userId: string, binderId: string, copyId: string): Promise<void> {
  const b = await db.selectFrom("binders").selectAll().where("id", "=", binderId).executeTakeFirstOrThrow();
  const plan = (await sortInPlan(db, userId, b, false)).filter((p) => p.copyId === copyId).slice(0, 1);
  if (plan.length) await applyPlacements(db, b.id, plan);
}

/**
 * Adds the rule's new matches of one binder: each at the end of its section (or after the
 * last pocket without sections). Where the pockets behind a section are taken, everything
 * behind it moves back to make room, and the binder records how many pockets moved.
 */
export async function appendNewMatches(db: Db, b: BinderTable, now = nowIso()) {
  const blocks = await ruleBlocks(db, b, "default");
  if (!blocks) return { added: 0, shifted: 0 };
  const slots = await db
    .selectFrom("binder_slots")
    .select(["id", "position", "item_id", "variant"])
    .where("binder_id", "=", b.id)
    .orderBy("position")
    .execute();
  const planned = new Set(slots.map((s) => candidateKey({ itemId: s.item_id, variant: s.variant })));
  // Which section holds each planned card: the first that names it.
  const sectionOf = new Map<string, number>();
  blocks.forEach((block, i) => {
    for (const c of block.entries) if (!sectionOf.has(c.itemId)) sectionOf.set(c.itemId, i);
  });
  const { capacity } = planLayout(b);
  let added = 0;
  let shifted = 0;
  let positions = slots.map((s) => ({ ...s }));
  for (let i = 0; i < blocks.length; i++) {
    const fresh: Candidate[] = [];
    for (const c of blocks[i].entries) {
      const key = candidateKey(c);
      if (planned.has(key)) continue;
      planned.add(key);
      fresh.push(c);
    }
    if (!fresh.length) continue;
    const ofSectionOrBefore = positions.filter((s) => (sectionOf.get(s.item_id) ?? blocks.length) <= i);
    const at = ofSectionOrBefore.length ? Math.max(...ofSectionOrBefore.map((s) => s.position)) + 1 : 0;
    const behind = positions.filter((s) => s.position >= at).sort((x, y) => x.position - y.position);
    const lastPosition = positions.length ? Math.max(...positions.map((s) => s.position)) : -1;
    const room = Math.max(0, capacity - 1 - lastPosition);
    const taking = fresh.slice(0, behind.length ? room : Math.max(0, capacity - at));
    if (!taking.length) continue;
    const blocked = behind.some((s) => s.position < at + taking.length);
    if (blocked) {
      await writePositions(
        db,
        b.id,
        behind.map((s) => ({ slotId: s.id, to: s.position + taking.length })),
      );
      shifted += behind.length;
      positions = positions.map((s) => (s.position >= at ? { ...s, position: s.position + taking.length } : s));
    }
    const rows = await insertSlots(
      db,
      b.id,
      taking.map((c, k) => ({ ...c, position: at + k })),
      now,
    );
    positions.push(...rows.map((r) => ({ id: r.id, position: r.position, item_id: r.item_id, variant: r.variant })));
    added += rows.length;
  }
  if (added > 0)
    await db
      .updateTable("binders")
      .set({ last_sync_json: JSON.stringify({ at: now, added, shifted }), updated_at: now })
      .where("id", "=", b.id)
      .execute();
  return { added, shifted };
}

const SYNC_JOB = "binder_append";

/** The nightly run over every binder that adds new cards at the end. Runs once per UTC day. */
export async function runAppendSync(
  db: Db,
  now = new Date(),
  force = false,
): Promise<{ binders: number; added: number }> {
  const today = now.toISOString().slice(0, 10);
  const last = await db
    .selectFrom("sync_runs")
    .select("last_success_at")
    .where("job", "=", SYNC_JOB)
    .executeTakeFirst();
  if (!force && last?.last_success_at && last.last_success_at.slice(0, 10) >= today) return { binders: 0, added: 0 };
  let binders = 0;
  let added = 0;
  let after = "";
  // Binders are taken a page at a time, each in its own transaction, so that one large
  // binder never holds the database for the whole run.
  for (;;) {
    const page = await db
      .selectFrom("binders")
      .selectAll()
      .where("rule_sync", "=", "append")
      .where("id", ">", after)
      .orderBy("id")
      .limit(100)
      .execute();
    if (!page.length) break;
    for (const b of page) {
      const result = await db.transaction().execute((trx) => appendNewMatches(trx, b, now.toISOString()));
      if (result.added) binders += 1;
      added += result.added;
    }
    after = page[page.length - 1].id;
  }
  const at = now.toISOString();
  await db
    .insertInto("sync_runs")
    .values({ job: SYNC_JOB, last_success_at: at, last_error_at: null, detail: JSON.stringify({ binders, added }) })
    .onConflict((oc) =>
      oc.column("job").doUpdateSet({ last_success_at: at, detail: JSON.stringify({ binders, added }) }),
    )
    .execute();
  return { binders, added };
}
