import type { z } from "zod";
import type { DB } from "../../db/database";
import type { SupportCostTable } from "../../db/schema";
import { conflict, notFound } from "../../http/errors";
import { newId, nowIso } from "../../http/util";
import type { supportCostBody } from "@quorvel/domain";

type SupportCostInput = z.infer<typeof supportCostBody>;

export const MONTHS_PER_YEAR = 12;
// The tip prompt waits until someone has used the program for a while and built a collection,
// and a "later" puts it away for a season.
export const PROMPT_MIN_ACCOUNT_DAYS = 30;
export const PROMPT_MIN_COPIES = 25;
export const PROMPT_SNOOZE_DAYS = 90;
const DAY_MS = 86_400_000;

export function costView(c: SupportCostTable) {
  return {
    id: c.id,
    label: c.label,
    amount: c.amount,
    currency: c.currency,
    period: c.period,
    note: c.note,
    since: c.starts_at,
    endedAt: c.ends_at,
  };
}

export function isActive(c: SupportCostTable, now: string): boolean {
  return c.starts_at <= now && (c.ends_at === null || c.ends_at > now);
}

const round2 = (n: number) => Math.round(n * 100) / 100;

/**
 * The running costs per month in one currency: yearly bills count a twelfth, one-off costs
 * not at all. Null when a cost is in a currency without a known rate, rather than a total
 * that quietly leaves it out.
 */
export function monthlyTotal(
  costs: SupportCostTable[],
  currency: string,
  perUsd: Record<string, number>,
): number | null {
  const target = perUsd[currency];
  if (!target) return null;
  let total = 0;
  for (const c of costs) {
    if (c.period === "once") continue;
    const rate = perUsd[c.currency];
    if (!rate) return null;
    const monthly = c.period === "year" ? c.amount / MONTHS_PER_YEAR : c.amount;
    total += (monthly / rate) * target;
  }
  return round2(total);
}

export async function supportSummary(db: DB, userId: string) {
  const tips = await db
    .selectFrom("support_tips")
    .selectAll()
    .where("user_id", "=", userId)
    .orderBy("created_at", "asc")
    .execute();
  const totals = new Map<string, number>();
  for (const t of tips) totals.set(t.currency, round2((totals.get(t.currency) ?? 0) + t.amount));
  return {
    supporter: tips.length > 0,
    tipCount: tips.length,
    firstTipAt: tips[0]?.created_at ?? null,
    lastTipAt: tips.at(-1)?.created_at ?? null,
    totals: [...totals].map(([currency, amount]) => ({ amount, currency })),
  };
}

export async function promptState(db: DB, userId: string, now = Date.now()) {
  const user = await db.selectFrom("users").select("created_at").where("id", "=", userId).executeTakeFirstOrThrow();
  const state = await db.selectFrom("support_prompts").selectAll().where("user_id", "=", userId).executeTakeFirst();
  const tipped = await db
    .selectFrom("support_tips")
    .select("id")
    .where("user_id", "=", userId)
    .limit(1)
    .executeTakeFirst();
  const copies = await db
    .selectFrom("copies")
    .select((eb) => eb.fn.coalesce(eb.fn.sum<number>("quantity"), eb.lit(0)).as("n"))
    .where("user_id", "=", userId)
    .executeTakeFirstOrThrow();
  const never = !!state && state.snoozed_until === null;
  const snoozedUntil = state?.snoozed_until && Date.parse(state.snoozed_until) > now ? state.snoozed_until : null;
  let reason: string | null = null;
  if (tipped) reason = "supporter";
  else if (never) reason = "declined";
  else if (snoozedUntil) reason = "snoozed";
  else if (now - Date.parse(user.created_at) < PROMPT_MIN_ACCOUNT_DAYS * DAY_MS) reason = "new_account";
  else if (Number(copies.n) < PROMPT_MIN_COPIES) reason = "small_collection";
  return { show: reason === null, reason, dismissedAt: state?.dismissed_at ?? null, snoozedUntil, never };
}

export function snoozeUntil(now = Date.now()): string {
  return new Date(now + PROMPT_SNOOZE_DAYS * DAY_MS).toISOString();
}

/** The costs running now, oldest first. */
export async function activeCosts(db: DB, now: string): Promise<SupportCostTable[]> {
  const rows = await db.selectFrom("support_costs").selectAll().orderBy("starts_at").orderBy("label").execute();
  return rows.filter((c) => isActive(c, now));
}

export async function recordPromptAnswer(db: DB, userId: string, action: "later" | "never"): Promise<void> {
  const now = nowIso();
  const snoozed = action === "never" ? null : snoozeUntil();
  await db
    .insertInto("support_prompts")
    .values({ user_id: userId, dismissed_at: now, snoozed_until: snoozed, dismiss_count: 1 })
    .onConflict((oc) =>
      oc.column("user_id").doUpdateSet((eb) => ({
        dismissed_at: now,
        snoozed_until: snoozed,
        dismiss_count: eb("support_prompts.dismiss_count", "+", 1),
      })),
    )
    .execute();
}

/** Every cost, newest first, with what only staff see. */
export async function allCosts(db: DB) {
  const rows = await db.selectFrom("support_costs").selectAll().orderBy("starts_at", "desc").orderBy("label").execute();
  const now = nowIso();
  return rows.map((c) => ({
    ...costView(c),
    active: isActive(c, now),
    updatedAt: c.updated_at,
    updatedBy: c.updated_by,
  }));
}

export async function addCost(db: DB, userId: string, cost: SupportCostInput) {
  const now = nowIso();
  const row = {
    id: newId(),
    ...cost,
    note: cost.note ?? null,
    starts_at: now,
    ends_at: null,
    created_at: now,
    updated_at: now,
    updated_by: userId,
  };
  await db.insertInto("support_costs").values(row).execute();
  return costView(row);
}

export async function changeCost(db: DB, userId: string, id: string, patch: Partial<SupportCostInput>) {
  const row = await db.selectFrom("support_costs").selectAll().where("id", "=", id).executeTakeFirst();
  if (!row) throw notFound("no such cost");
  // An ended cost is history; a new bill is a new cost.
  if (row.ends_at !== null) throw conflict("the cost has ended");
  const next = { ...row, ...patch, updated_at: nowIso(), updated_by: userId };
  await db
    .updateTable("support_costs")
    .set({ ...patch, updated_at: next.updated_at, updated_by: userId })
    .where("id", "=", id)
    .execute();
  return costView(next);
}

export async function endCost(db: DB, userId: string, id: string) {
  const now = nowIso();
  const ended = await db
    .updateTable("support_costs")
    .set({ ends_at: now, updated_at: now, updated_by: userId })
    .where("id", "=", id)
    .where("ends_at", "is", null)
    .executeTakeFirst();
  const row = await db.selectFrom("support_costs").selectAll().where("id", "=", id).executeTakeFirst();
  if (!row) throw notFound("no such cost");
  if (Number(ended.numUpdatedRows) !== 1) throw conflict("the cost has already ended");
  return costView(row);
}
