import crypto from "node:crypto";
import { describe, expect, it } from "vitest";
import { WISHLIST_LIMITS } from "@quorvel/domain";
import { api, signUp, type TestUser } from "./helpers";
import { withDb } from "./db";
import { PRICE_ALERT_TYPE, runPriceAlerts } from "../src/modules/wishlists/alerts";
import { notifier } from "../src/modules/wishlists/notify";
import { EventBus } from "../src/modules/realtime/bus";

const PIKACHU = "base1-58";
const VENUSAUR = "swsh3.5-1";

const post = (path: string, user: TestUser, body: unknown) => api(path, { token: user.token, body });
const patch = (path: string, user: TestUser, body: unknown) => api(path, { method: "PATCH", token: user.token, body });

async function wishlist(user: TestUser, name = "Wants"): Promise<string> {
  const res = await post("/v1/wishlists", user, { name });
  expect(res.status).toBe(201);
  return res.body.id;
}

describe("wishlists and their rows", () => {
  it("adds cards singly and in bulk, skips repeats, and shows them with what the user owns", async () => {
    const user = await signUp();
    const id = await wishlist(user);
    const single = await post(`/v1/wishlists/${id}/items`, user, { itemId: PIKACHU, priority: "high", quantity: 2 });
    expect(single.status).toBe(201);
    expect(single.body).toMatchObject({ itemId: PIKACHU, priority: "high", quantity: 2, owned: 0, variant: null });
    expect(single.body.item.id).toBe(PIKACHU);
    expect((await post(`/v1/wishlists/${id}/items`, user, { itemId: PIKACHU })).status).toBe(409);

    const bulk = await post(`/v1/wishlists/${id}/items/bulk`, user, {
      items: [{ itemId: VENUSAUR, variant: "holo" }, { itemId: PIKACHU }, { itemId: VENUSAUR }],
    });
    expect(bulk.status).toBe(200);
    expect(bulk.body.added.map((r: { variant: string | null }) => r.variant)).toEqual(["holo", null]);
    expect(bulk.body.skipped).toEqual([{ index: 1, itemId: PIKACHU, reason: "already_on_list" }]);
    // Turning "any printing" into a printing the list already holds would make two rows of one card.
    const anyPrinting = bulk.body.added[1].id;
    const clash = await patch(`/v1/wishlists/${id}/items/${anyPrinting}`, user, { variant: "holo" });
    expect(clash.status).toBe(409);

    await post("/v1/inventory/copies", user, { itemId: VENUSAUR, variant: "holo", quantity: 1 });
    const detail = await api(`/v1/wishlists/${id}`, { token: user.token });
    expect(detail.body).toMatchObject({ itemCount: 3, name: "Wants", visibility: "private" });
    // High priority first.
    expect(detail.body.items[0].itemId).toBe(PIKACHU);
    expect(detail.body.items.filter((r: { owned: number }) => r.owned === 1)).toHaveLength(2);

    const wished = await api("/v1/wished-items", { token: user.token });
    expect(wished.body.items).toHaveLength(3);
    expect(wished.body.items.every((w: { wishlistId: string }) => w.wishlistId === id)).toBe(true);
  });

  it("refuses unknown cards by row and keeps the list unchanged", async () => {
    const user = await signUp();
    const id = await wishlist(user);
    const res = await post(`/v1/wishlists/${id}/items/bulk`, user, {
      items: [{ itemId: PIKACHU }, { itemId: "no-such-card" }, { itemId: VENUSAUR, variant: "reverse-holo-gold" }],
    });
    expect(res.status).toBe(400);
    expect(res.body.error.details.issues.map((i: { path: string }) => i.path)).toEqual([
      "items.1.itemId",
      "items.2.variant",
    ]);
    expect((await api(`/v1/wishlists/${id}`, { token: user.token })).body.itemCount).toBe(0);
  });

  it("edits, deletes in bulk and removes the rows the user now owns", async () => {
    const user = await signUp();
    const id = await wishlist(user);
    const { body } = await post(`/v1/wishlists/${id}/items/bulk`, user, {
      items: [{ itemId: PIKACHU, quantity: 2 }, { itemId: VENUSAUR }, { itemId: "ex5.5-1" }],
    });
    const [pikachu, venusaur, third] = body.added;
    const edited = await patch(`/v1/wishlists/${id}/items/${pikachu.id}`, user, {
      note: "for the binder",
      quantity: 1,
    });
    expect(edited.body).toMatchObject({ note: "for the binder", quantity: 1 });

    await post("/v1/inventory/copies", user, { itemId: PIKACHU, variant: pikachu.item.variants[0], quantity: 1 });
    const acquired = await api(`/v1/wishlists/${id}/acquired`, { method: "DELETE", token: user.token });
    expect(acquired.body).toEqual({ removed: 1 });
    const removed = await post(`/v1/wishlists/${id}/items/bulk-delete`, user, { ids: [venusaur.id, "not-a-row"] });
    expect(removed.body).toEqual({ removed: 1 });
    const ids = await api(`/v1/wishlists/${id}/items/ids`, { token: user.token });
    expect(ids.body).toEqual({ ids: [third.id], itemIds: ["ex5.5-1"] });
  });

  it("keeps another user out and enforces the list limit", async () => {
    const [owner, other] = await Promise.all([signUp(), signUp()]);
    const id = await wishlist(owner);
    for (const [method, path, body] of [
      ["GET", `/v1/wishlists/${id}`, undefined],
      ["PATCH", `/v1/wishlists/${id}`, { name: "Mine now" }],
      ["POST", `/v1/wishlists/${id}/items`, { itemId: PIKACHU }],
      ["GET", `/v1/wishlists/${id}/board-matches`, undefined],
      ["DELETE", `/v1/wishlists/${id}`, undefined],
    ] as const)
      expect((await api(path, { method, token: other.token, body })).status).toBe(404);
    expect((await api(`/v1/wishlists/${id}`, { token: owner.token })).body.name).toBe("Wants");

    for (let i = 1; i < WISHLIST_LIMITS.wishlistsPerUser; i++) await wishlist(owner, `List ${i}`);
    const over = await post("/v1/wishlists", owner, { name: "One too many" });
    expect(over.status).toBe(409);
    expect(over.body.error).toMatchObject({ code: "too_many_wishlists", details: { limit: 50 } });
  });
});

describe("price alerts", () => {
  it("fires once when the price reaches the target, and again only after it rose above", async () => {
    // A card in a set of its own, hidden from set lists, so that no other test's prices reach
    // it and no other test's set gains a card.
    const itemId = `wish-${crypto.randomBytes(4).toString("hex")}`;
    await withDb(async (db) => {
      const set = await db.selectFrom("sets").selectAll().where("id", "=", "ex5.5").executeTakeFirstOrThrow();
      await db
        .insertInto("sets")
        .values({ ...set, id: itemId, card_count: 0 })
        .execute();
      const base = await db.selectFrom("items").selectAll().where("id", "=", "ex5.5-1").executeTakeFirstOrThrow();
      await db
        .insertInto("items")
        .values({ ...base, id: itemId, set_id: itemId, name: "Alert test card", name_norm: "alert test card" })
        .execute();
    });
    const user = await signUp();
    const id = await wishlist(user);
    const row = (await post(`/v1/wishlists/${id}/items`, user, { itemId, targetPrice: 10, currency: "USD" })).body;

    const day = (d: number) => new Date(Date.UTC(2031, 0, d, 12));
    const price = (d: number, usd: number) =>
      withDb((db) =>
        db
          .insertInto("price_points")
          .values({ item_id: itemId, date: day(d).toISOString().slice(0, 10), usd, eur: null })
          .execute(),
      );
    const run = (d: number) => withDb((db) => runPriceAlerts(db, notifier(db, new EventBus()), day(d)));
    const alertsOf = async () => {
      const res = await api("/v1/me/notifications", { token: user.token });
      return res.body.items.filter((n: { type: string }) => n.type === PRICE_ALERT_TYPE);
    };

    // Day by day: above, reached, still below, above again, reached again.
    const steps: Array<[number, number, number]> = [
      [1, 12, 0],
      [2, 9.5, 1],
      [3, 8, 1],
      [4, 10.01, 1],
      [5, 10, 2],
    ];
    for (const [d, usd, expected] of steps) {
      await price(d, usd);
      await run(d);
      expect(await alertsOf(), `day ${d}`).toHaveLength(expected);
    }
    // A day without a new price changes nothing.
    await run(6);
    expect(await alertsOf()).toHaveLength(2);
    const [latest] = await alertsOf();
    expect(latest.data).toMatchObject({ wishlistId: id, itemRowId: row.id, itemId, price: 10, targetPrice: 10 });

    // Switching the list's alerts off silences it; a new target starts afresh.
    await patch(`/v1/wishlists/${id}/alerts`, user, { enabled: false });
    await price(7, 12);
    await price(8, 9);
    await run(7);
    await run(8);
    expect(await alertsOf()).toHaveLength(2);
    await patch(`/v1/wishlists/${id}/alerts`, user, { enabled: true });
    const set = await post(`/v1/wishlists/${id}/alerts`, user, { itemRowId: row.id, targetPrice: 9.5 });
    expect(set.body).toMatchObject({ targetPrice: 9.5, alertState: null });
    await run(8);
    expect(await alertsOf()).toHaveLength(3);
    const list = await api(`/v1/wishlists/${id}/alerts`, { token: user.token });
    expect(list.body.items[0]).toMatchObject({ alertState: "below", alertEnabled: true });
  });
});

describe("board matches", () => {
  it("lists other users' open offers of wished cards, without blocked users either way", async () => {
    const [buyer, seller, blocked, blocker, banned] = await Promise.all([
      signUp(),
      signUp(),
      signUp(),
      signUp(),
      signUp(),
    ]);
    const id = await wishlist(buyer);
    const pikachuVariants: string[] = (await api(`/v1/catalog/items/${PIKACHU}`)).body.variants;
    await post(`/v1/wishlists/${id}/items/bulk`, buyer, {
      items: [
        { itemId: VENUSAUR, variant: "holo" },
        { itemId: PIKACHU, variant: pikachuVariants[1] },
      ],
    });
    const offer = async (user: TestUser, itemId: string, variant: string) => {
      const copy = await post("/v1/inventory/copies", user, { itemId, variant, quantity: 1 });
      const res = await post("/v1/offers", user, {
        title: "For a wishlist",
        amount: 300,
        currency: "PHP",
        delivery: "both",
        lines: [{ copyId: copy.body.copy.id, quantity: 1 }],
      });
      expect(res.status).toBe(201);
      return res.body.id as string;
    };
    const wanted = await offer(seller, VENUSAUR, "holo");
    const otherPrinting = await offer(seller, PIKACHU, pikachuVariants[0]); // another printing than the one wished
    await offer(buyer, VENUSAUR, "holo"); // the buyer's own
    await offer(blocked, VENUSAUR, "holo");
    await offer(blocker, VENUSAUR, "holo");
    await offer(banned, VENUSAUR, "holo");
    await post(`/v1/users/${blocked.username}/block`, buyer, {});
    await post(`/v1/users/${buyer.username}/block`, blocker, {});
    await withDb((db) =>
      db.updateTable("users").set({ restriction_kind: "ban" }).where("id", "=", banned.id).execute(),
    );

    const res = await api(`/v1/wishlists/${id}/board-matches`, { token: buyer.token });
    expect(res.status).toBe(200);
    // Other tests sell Venusaur V on the same board; only this test's sellers count here.
    const ours = new Set([seller.id, buyer.id, blocked.id, blocker.id, banned.id]);
    const mine = res.body.items.filter((m: { seller: { id: string } }) => ours.has(m.seller.id));
    expect(mine.map((m: { offerId: string }) => m.offerId)).toEqual([wanted]);
    expect(mine[0]).toMatchObject({
      seller: { username: seller.username },
      lines: [{ itemId: VENUSAUR, variant: "holo", quantity: 1 }],
    });
    // The user's matches across wishlists answer by card: any printing of a wished card counts.
    const all = await api("/v1/me/matches", { token: buyer.token });
    const allMine = all.body.items.filter((m: { offer: { seller: { id: string } } }) => ours.has(m.offer.seller.id));
    expect(allMine.map((m: { id: string; itemIds: string[] }) => [m.id, m.itemIds])).toEqual([
      [otherPrinting, [PIKACHU]],
      [wanted, [VENUSAUR]],
    ]);
  });
});
