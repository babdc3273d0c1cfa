import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { type DB, migrate, openDatabase } from "../src/db/database";
import { Scheduler } from "../src/jobs/scheduler";
import { createDeal } from "../src/modules/deals/repository";
import { Deals } from "../src/modules/deals/service";
import { createUser } from "../src/modules/me/service";
import { Notifier } from "../src/modules/notifications/service";
import type { EventBus } from "../src/modules/realtime/bus";

// Deadlines of deals run as stored jobs on an injected clock: they survive a restart (a new
// scheduler finds them in the database) and act only once their time has come.

const HOUR = 3_600_000;
const DAY = 24 * HOUR;
let dir: string;
let db: DB;
let now = Date.parse("2026-05-01T10:00:00.000Z");
const clock = () => now;
const offline = { isOnline: () => false, publish: () => {}, pushUnreadCounts: async () => {} } as unknown as EventBus;
const prefs = { edition: "ph" as const, currency: null, timeZone: null };

let deals: Deals;
let sellerId: string;
let buyerId: string;

/** A scheduler as a freshly started server builds it. */
function restartedScheduler(): Scheduler {
  const scheduler = new Scheduler(db, clock);
  for (const [kind, handler] of deals.jobs()) scheduler.handle(kind, handler);
  return scheduler;
}

async function newDeal(payBy?: string) {
  const copyId = `copy-${Math.random()}`;
  await db
    .insertInto("copies")
    .values({
      id: copyId,
      user_id: sellerId,
      item_id: "it-1",
      variant: "holo",
      language: "en",
      condition: "NM",
      sealed_condition: null,
      grader: null,
      grade: null,
      cert_number: null,
      acquired_how: "purchase",
      acquired_at: null,
      purchase_price: null,
      purchase_currency: null,
      binder_id: null,
      note: null,
      quantity: 1,
      reserved_quantity: 0,
      trade_quantity: 1,
      created_at: new Date(now).toISOString(),
      updated_at: new Date(now).toISOString(),
    })
    .execute();
  const row = await db.transaction().execute((trx) =>
    createDeal(trx, {
      proposalId: null,
      offerId: null,
      sellerId,
      buyerId,
      deliveryMode: "shipping",
      total: 450,
      currency: "PHP",
      lines: [{ offerId: "o-1", copyId, itemId: "it-1", title: "Venusaur V", quantity: 1, unitPrice: 450 }],
      requestedAt: new Date(now).toISOString(),
      payBy,
    }),
  );
  await deals.step(buyerId, row.id, "confirm");
  return { dealId: row.id, copyId };
}

const reserved = async (copyId: string) =>
  (await db.selectFrom("copies").select("reserved_quantity").where("id", "=", copyId).executeTakeFirst())
    ?.reserved_quantity;

beforeAll(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "quorvel-deal-timers-"));
  ({ db } = openDatabase(dir));
  await migrate(db);
  await db
    .insertInto("items")
    .values({
      id: "it-1",
      kind: "card",
      language: "en",
      set_id: "s",
      series_id: "s",
      set_type: "main",
      release_date: null,
      number: "1",
      sort_number: 1,
      name: "Venusaur V",
      name_norm: "venusaur v",
      category: null,
      rarity: null,
      illustrator: null,
      hp: null,
      stage: null,
      dex_ids: "[]",
      types: "[]",
      variants: "[]",
      regulation_mark: null,
      product_type: null,
      barcode: null,
      promo_stamp: null,
      usd: null,
      eur: null,
      price_updated_at: null,
    })
    .execute();
  const user = (name: string) =>
    createUser(db, { email: `${name}@example.com`, name, username: name, passwordHash: null }, prefs);
  sellerId = (await user("timer_seller")).id;
  buyerId = (await user("timer_buyer")).id;
  deals = new Deals(db, new Notifier(db, offline), offline, clock);
});
afterAll(async () => {
  await db.destroy();
  fs.rmSync(dir, { recursive: true, force: true });
});

describe("deal timers", () => {
  it("marks an unpaid deal overdue at its pay-by time, after a restart, and lets the seller close it", async () => {
    const { dealId, copyId } = await newDeal(new Date(now + 6 * HOUR).toISOString());
    expect(await restartedScheduler().runDue()).toBe(0);
    expect((await deals.record(sellerId, dealId)).actions).not.toContain("no_payment");

    now += 6 * HOUR + 1000;
    expect(await restartedScheduler().runDue()).toBe(1);
    const overdue = await deals.record(sellerId, dealId);
    expect(overdue.payBy?.state).toBe("overdue");
    expect(overdue.actions).toContain("no_payment");
    const told = await db
      .selectFrom("notifications")
      .select("user_id")
      .where("type", "=", "deal_pay_by_passed")
      .execute();
    expect(told.map((n) => n.user_id).sort()).toEqual([buyerId, sellerId].sort());
    // A job runs once.
    expect(await restartedScheduler().runDue()).toBe(0);

    const closed = await deals.step(sellerId, dealId, "no_payment");
    expect(closed.status).toBe("cancelled");
    expect(await reserved(copyId)).toBe(0);
    const strikes = await db.selectFrom("strikes").select("reason").where("user_id", "=", buyerId).execute();
    expect(strikes).toEqual([{ reason: "deal_cancelled" }]);
  });

  it("leaves a paid deal alone at its pay-by time", async () => {
    const { dealId } = await newDeal(new Date(now + HOUR).toISOString());
    await deals.step(sellerId, dealId, "set_fee", { amount: 0, paidBy: "seller" });
    await deals.step(buyerId, dealId, "paid");
    now += 2 * HOUR;
    await restartedScheduler().runDue();
    expect((await deals.record(sellerId, dealId)).payBy?.state).toBe("paid");
  });

  it("completes a shipped deal 14 days after shipping and moves the copy once", async () => {
    const { dealId, copyId } = await newDeal();
    await deals.step(sellerId, dealId, "set_fee", { amount: 80, paidBy: "buyer" });
    await deals.step(sellerId, dealId, "payment_received");
    await deals.step(sellerId, dealId, "shipped", { courier: "jnt" });
    now += 13 * DAY;
    await restartedScheduler().runDue();
    expect((await deals.record(buyerId, dealId)).status).toBe("confirmed");
    const reminded = (await deals.detail(buyerId, dealId)).events.filter((e) => e.type === "auto_complete_reminder");
    expect(reminded).toEqual([expect.objectContaining({ actor: "system", payload: { daysLeft: 1 } })]);
    now += DAY + 1000;
    expect(await restartedScheduler().runDue()).toBe(1);
    const done = await deals.detail(buyerId, dealId);
    expect(done.deal.status).toBe("completed");
    expect(done.events.at(-1)).toMatchObject({ type: "completed", actor: "system", payload: { auto: true } });
    expect(await db.selectFrom("copies").select("id").where("id", "=", copyId).executeTakeFirst()).toBeUndefined();
    const bought = await db.selectFrom("copies").select("quantity").where("user_id", "=", buyerId).execute();
    expect(bought).toEqual([{ quantity: 1 }]);
  });
});
