import crypto from "node:crypto";
import { describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { withDb } from "./db";
import { displayPrice } from "@quorvel/domain";

const add = async (user: TestUser, itemId: string, variant: string, quantity = 1) => {
  const res = await api("/v1/inventory/copies", { token: user.token, body: { itemId, variant, quantity } });
  expect(res.status).toBe(201);
  return res.body.copy.id as string;
};
const dashboard = async (user: TestUser) => {
  const res = await api("/v1/dashboard", { token: user.token });
  expect(res.status).toBe(200);
  return res.body;
};
const dayAgo = (days: number) => new Date(Date.now() - days * 86_400_000).toISOString().slice(0, 10);

/** What one copy of the item is worth by the display-price rule in the user's currency. */
async function unitValue(itemId: string, currency: string): Promise<number> {
  const [item, meta] = await Promise.all([api(`/v1/catalog/items/${itemId}`), api("/v1/meta")]);
  return displayPrice(item.body.price, currency, meta.body.fx.perUsd)?.amount ?? 0;
}

describe("dashboard", () => {
  it("needs a session and answers a new user with an empty summary", async () => {
    expect((await api("/v1/dashboard")).status).toBe(401);
    const user = await signUp();
    expect(await dashboard(user)).toMatchObject({
      totals: { copies: 0, cards: 0, distinctCards: 0, sealed: 0 },
      value: { amount: 0, currency: "PHP", pricedCopies: 0, unpricedCopies: 0, change7d: null, change30d: null },
      recentCopies: [],
      closestSets: [],
      activeOffers: 0,
      unread: { notifications: 0, conversations: 0 },
      newestBadges: [],
    });
  });

  it("sums the collection, values it in the user's currency and lists the newest copies and closest sets", async () => {
    const user = await signUp();
    // ex5.5 has five cards; mee has eight. Owning three of ex5.5 puts it ahead of mee.
    await add(user, "ex5.5-1", "normal", 3);
    await add(user, "ex5.5-2", "normal");
    await add(user, "ex5.5-3", "normal");
    await add(user, "mee-001", "normal", 2);
    const sealed = (await api("/v1/catalog/search?q=booster%20box&kind=sealed&limit=1")).body.items[0];
    await add(user, sealed.id, sealed.variants[0] ?? "normal");

    const answer = await dashboard(user);
    expect(answer.totals).toEqual({ copies: 8, cards: 7, distinctCards: 4, sealed: 1 });
    let expected = 0;
    for (const [itemId, quantity] of [
      ["ex5.5-1", 3],
      ["ex5.5-2", 1],
      ["ex5.5-3", 1],
      ["mee-001", 2],
      [sealed.id, 1],
    ] as const) {
      expected += (await unitValue(itemId, "PHP")) * quantity;
    }
    expect(answer.value.currency).toBe("PHP");
    expect(answer.value.amount).toBeCloseTo(expected, 1);
    expect(answer.value.pricedCopies + answer.value.unpricedCopies).toBe(8);

    expect(answer.recentCopies.map((c: { itemId: string }) => c.itemId)).toEqual([
      sealed.id,
      "mee-001",
      "ex5.5-3",
      "ex5.5-2",
      "ex5.5-1",
    ]);
    expect(answer.recentCopies[1]).toMatchObject({
      setId: "mee",
      number: expect.any(String),
      name: expect.any(String),
      setName: expect.any(String),
      quantity: 2,
    });
    expect(answer.closestSets.slice(0, 2)).toEqual([
      { setId: "ex5.5", setName: expect.any(String), owned: 3, total: 5, complete: false },
      { setId: "mee", setName: expect.any(String), owned: 1, total: 8, complete: false },
    ]);
    expect(answer.newestBadges.map((b: { id: string }) => b.id)).toContain("first_copy");
  });

  it("leaves a completed set out of the closest completions", async () => {
    const user = await signUp();
    for (const n of [1, 2, 3, 4, 5]) await add(user, `ex5.5-${n}`, "normal");
    await add(user, "mee-001", "normal");
    expect((await dashboard(user)).closestSets.map((s: { setId: string }) => s.setId)).toEqual(["mee"]);
  });

  it("tells the value change from the price history and none when there is no history", async () => {
    // An item in a set of its own, hidden from set lists, so that no other test's prices,
    // history or set sizes interfere.
    const itemId = `dash-${crypto.randomBytes(4).toString("hex")}`;
    await withDb(async (db) => {
      const set = await db.selectFrom("sets").selectAll().where("id", "=", "ex5.5").executeTakeFirstOrThrow();
      await db
        .insertInto("sets")
        .values({ ...set, id: itemId, card_count: 0 })
        .execute();
      const base = await db.selectFrom("items").selectAll().where("id", "=", "ex5.5-1").executeTakeFirstOrThrow();
      await db
        .insertInto("items")
        .values({
          ...base,
          id: itemId,
          set_id: itemId,
          name: "Dashboard test card",
          name_norm: "dashboard test card",
          usd: 10,
          eur: null,
        })
        .execute();
    });
    const user = await signUp();
    await add(user, itemId, "normal", 2);
    const unit = await unitValue(itemId, "PHP");
    expect((await dashboard(user)).value).toMatchObject({
      amount: expect.closeTo(2 * unit, 1),
      change7d: null,
      change30d: null,
    });

    // Eight days ago the card cost half, and thirty-one days ago a quarter. Like the price
    // job, the test records the run once the points are written.
    await withDb(async (db) => {
      await db
        .insertInto("price_points")
        .values([
          { item_id: itemId, date: dayAgo(8), usd: 5, eur: null },
          { item_id: itemId, date: dayAgo(31), usd: 2.5, eur: null },
        ])
        .execute();
      await db
        .updateTable("sync_runs")
        .set({ last_success_at: new Date().toISOString() })
        .where("job", "=", "prices")
        .execute();
    });
    const { value } = await dashboard(user);
    expect(value.change7d).toEqual({ days: 7, amount: expect.closeTo(unit, 1), percent: 100 });
    expect(value.change30d).toEqual({ days: 30, amount: expect.closeTo(1.5 * unit, 1), percent: 300 });
  });

  it("counts active board offers and unread notifications", async () => {
    const user = await signUp();
    const copyId = await add(user, "swsh3.5-1", "holo", 2);
    await api("/v1/me/date-of-birth", { method: "PUT", token: user.token, body: { dateOfBirth: "1990-05-01" } });
    const offer = await api("/v1/offers", {
      token: user.token,
      body: { title: "Venusaur V", amount: 450, currency: "PHP", delivery: "both", lines: [{ copyId, quantity: 1 }] },
    });
    expect(offer.status).toBe(201);
    await withDb((db) =>
      db
        .insertInto("notifications")
        .values([
          {
            id: crypto.randomUUID(),
            user_id: user.id,
            type: "welcome",
            data: "{}",
            read_at: null,
            created_at: new Date().toISOString(),
          },
          {
            id: crypto.randomUUID(),
            user_id: user.id,
            type: "welcome",
            data: "{}",
            read_at: new Date().toISOString(),
            created_at: new Date().toISOString(),
          },
        ])
        .execute(),
    );
    const answer = await dashboard(user);
    expect(answer).toMatchObject({ activeOffers: 1, unread: { notifications: 1, conversations: 0 } });
    await api(`/v1/offers/${offer.body.id}/close`, { token: user.token, body: {} });
    expect((await dashboard(user)).activeOffers).toBe(0);
  });
});
