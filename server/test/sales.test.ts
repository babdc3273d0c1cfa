import crypto from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { withDb } from "./db";

// Sales on the board: Mine queues, Dibs · Steal · Buyout tiers and auctions, through the routes
// as the client calls them.

const VENUSAUR = "swsh3.5-1";
const HOUR = 3_600_000;

const post = (path: string, user: TestUser | null, body: unknown = {}, key?: string) =>
  api(path, { token: user?.token, body, headers: key ? { "idempotency-key": key } : {} });
const claim = (offerId: string, user: TestUser, body: unknown) =>
  post(`/v1/offers/${offerId}/claim`, user, body, crypto.randomUUID());
const bid = (offerId: string, user: TestUser, body: unknown) =>
  post(`/v1/offers/${offerId}/bid`, user, body, crypto.randomUUID());
const saleOf = async (offerId: string, user: TestUser | null) =>
  (await api(`/v1/offers/${offerId}/sale`, { token: user?.token })).body.sale;

async function listing(seller: TestUser, sale: Record<string, unknown>, quantity = 1, amount = 100) {
  const copy = await post("/v1/inventory/copies", seller, { itemId: VENUSAUR, variant: "holo", quantity });
  expect(copy.status).toBe(201);
  const res = await post("/v1/offers", seller, {
    title: "Venusaur V",
    amount,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId: copy.body.copy.id, quantity }],
    sale,
  });
  expect(res.status, JSON.stringify(res.body)).toBe(201);
  return { id: res.body.id as string, copyId: copy.body.copy.id as string };
}

const timed = { payWithinHours: 24 };
const inHours = (h: number) => new Date(Date.now() + h * HOUR).toISOString();
const auction = (extra: Record<string, unknown> = {}) => ({
  format: "auction",
  startBid: 100,
  increment: 10,
  endsAt: inHours(48),
  ...timed,
  ...extra,
});

let seller: TestUser;
let buyers: TestUser[];

beforeAll(async () => {
  [seller, ...buyers] = await Promise.all([signUp(), signUp(), signUp(), signUp(), signUp()]);
});

const errorOf = (res: { status: number; body: { error?: { code: string } } }) =>
  `${res.status} ${res.body.error?.code}`;

describe("Mine", () => {
  it("sells copies first come, queues the rest and keeps the per-person limit", async () => {
    const [a, b, c] = buyers;
    const { id, copyId } = await listing(seller, { format: "mine", maxPerPerson: 5, ...timed }, 3);
    // [who, body, expected status, then remaining and queue length]
    const steps: Array<[TestUser, Record<string, unknown>, string, number, number]> = [
      [a, { quantity: 2 }, "200 undefined", 1, 0],
      [a, { quantity: 4, queueForRest: true }, "409 max_per_person", 1, 0],
      [b, { quantity: 3, queueForRest: true }, "200 undefined", 0, 1],
      [b, { quantity: 1 }, "409 already_queued", 0, 1],
      [c, { quantity: 1 }, "200 undefined", 0, 2],
      [seller, { quantity: 1 }, "403 own_offer", 0, 2],
    ];
    for (const [user, body, expected, remaining, queue] of steps) {
      const res = await claim(id, user, body);
      expect(errorOf(res), JSON.stringify(res.body)).toBe(expected);
      const sale = await saleOf(id, user);
      expect([sale.mine.remaining, sale.mine.queueLength]).toEqual([remaining, queue]);
    }
    const sale = await saleOf(id, b);
    expect(sale.viewer.my).toMatchObject({ status: "won", position: 1 });
    expect(sale.viewer.my.claims.map((c: { status: string; quantity: number }) => [c.status, c.quantity])).toEqual([
      ["won", 1],
      ["queued", 2],
    ]);
    // Every win is a deal that holds its copies.
    const copy = await withDb((db) => db.selectFrom("copies").selectAll().where("id", "=", copyId).executeTakeFirst());
    expect(copy?.reserved_quantity).toBe(3);
  });

  it("undoes a win within the minute and gives the copy to the next in line, who takes or passes the turn", async () => {
    const [a, b, c] = buyers;
    const { id } = await listing(seller, { format: "mine", maxPerPerson: 2, ...timed }, 1);
    const won = await claim(id, a, { quantity: 1 });
    await claim(id, b, { quantity: 1 });
    await claim(id, c, { quantity: 1 });
    expect(await post(`/v1/claims/${won.body.claim.id}/withdraw`, b)).toMatchObject({ status: 404 });
    expect((await post(`/v1/claims/${won.body.claim.id}/withdraw`, a)).status).toBe(200);
    const bSale = await saleOf(id, b);
    const bClaim = bSale.viewer.my.claims[0];
    expect(bClaim.status).toBe("turn");
    const cClaim = (await saleOf(id, c)).viewer.my.claims[0];
    expect(errorOf(await post(`/v1/claims/${cClaim.id}/take-turn`, c))).toBe("409 not_your_turn");
    expect((await post(`/v1/claims/${bClaim.id}/pass`, b)).status).toBe(200);
    const taken = await post(`/v1/claims/${cClaim.id}/take-turn`, c);
    expect(taken.status).toBe(200);
    expect(taken.body.claim).toMatchObject({ status: "won", quantity: 1 });
    expect(taken.body.claim.dealId).toBeTruthy();
    // An old win cannot be undone any more.
    await withDb((db) =>
      db
        .updateTable("sale_claims")
        .set({ created_at: new Date(Date.now() - 120_000).toISOString() })
        .where("id", "=", taken.body.claim.id)
        .execute(),
    );
    expect(errorOf(await post(`/v1/claims/${taken.body.claim.id}/withdraw`, c))).toBe("409 withdraw_window_over");
  });

  it("marks an unpaid win once its pay-by time passed, gives a strike and moves the line on", async () => {
    const [a, b] = buyers;
    const { id } = await listing(seller, { format: "mine", maxPerPerson: 1, ...timed }, 1);
    const won = await claim(id, a, { quantity: 1 });
    await claim(id, b, { quantity: 1 });
    expect(errorOf(await post(`/v1/offers/${id}/no-payment`, seller))).toBe("409 pay_by_not_passed");
    expect(errorOf(await post(`/v1/offers/${id}/no-payment`, a))).toBe("403 forbidden");
    await withDb((db) =>
      db
        .updateTable("sale_claims")
        .set({ pay_by: new Date(Date.now() - 1000).toISOString() })
        .where("id", "=", won.body.claim.id)
        .execute(),
    );
    expect((await post(`/v1/offers/${id}/no-payment`, seller, { claimId: won.body.claim.id })).status).toBe(200);
    expect(errorOf(await post(`/v1/offers/${id}/no-payment`, seller))).toBe("409 no_win");
    const deal = await withDb((db) =>
      db.selectFrom("deals").selectAll().where("id", "=", won.body.claim.dealId).executeTakeFirst(),
    );
    expect(deal?.status).toBe("cancelled");
    const strikes = await api("/v1/me/strikes", { token: a.token });
    expect(strikes.body.items.map((s: { reason: string }) => s.reason)).toContain("no_payment");
    expect((await saleOf(id, b)).viewer.my.status).toBe("turn");
  });
});

describe("Dibs · Steal · Buyout", () => {
  const dsb = { format: "dsb", dibsPrice: 100, stealPrice: 150, buyoutPrice: 300, timerHours: 6, ...timed };

  it("takes rising tiers, locks the lower ones, starts the timer and ends at once on buyout", async () => {
    const [a, b, c] = buyers;
    const { id } = await listing(seller, dsb);
    const steps: Array<[TestUser, string, string]> = [
      [a, "steal", "200 undefined"],
      [b, "steal", "409 tier_taken"],
      [b, "dibs", "409 tier_locked"],
    ];
    for (const [user, tier, expected] of steps) expect(errorOf(await claim(id, user, { tier }))).toBe(expected);
    const sale = await saleOf(id, b);
    expect(sale.dsb.tiers.map((t: { state: string }) => t.state)).toEqual(["locked", "taken", "open"]);
    expect(sale.dsb).toMatchObject({
      nextTier: "buyout",
      timerStarted: true,
      highest: { kind: "steal", amountMinor: 15000 },
    });
    expect(Date.parse(sale.endsAt) - Date.now()).toBeGreaterThan(5.9 * HOUR);
    expect(sale.holders).toEqual([expect.objectContaining({ tier: "steal", mine: false })]);

    const buyout = await claim(id, c, { tier: "buyout" });
    expect(buyout.status).toBe(200);
    expect(buyout.body.sale.phase).toBe("ended");
    expect(buyout.body.claim).toMatchObject({ status: "won", amountMinor: 30000 });
    expect((await saleOf(id, a)).viewer.my.status).toBe("queued");
    const offer = await api(`/v1/offers/${id}`, { token: seller.token });
    expect(offer.body.status).toBe("sold");
    expect(errorOf(await claim(id, b, { tier: "buyout" }))).toBe("409 round_ended");
    const notes = await api("/v1/me/notifications", { token: a.token });
    const types = notes.body.items.map((n: { type: string }) => n.type);
    expect(types).toEqual(expect.arrayContaining(["sale_outbid", "sale_lost"]));
  });
});

describe("auctions", () => {
  it("holds the minimum bid, the increment, buy now and the leader's own bid", async () => {
    const [a, b] = buyers;
    const { id } = await listing(seller, auction({ buyNowPrice: 500 }));
    const steps: Array<[TestUser, Record<string, unknown>, string]> = [
      [a, { amount: 99.99 }, "409 bid_too_low"],
      [a, { amount: 500 }, "409 bid_over_buy_now"],
      [a, { amount: 100.001 }, "400 validation_failed"],
      [a, { amount: 100 }, "200 undefined"],
      [a, { amount: 200 }, "409 already_highest"],
      [b, { amount: 109 }, "409 bid_too_low"],
      [b, { buyNow: true }, "409 buy_now_gone"],
      [b, { amount: 110 }, "200 undefined"],
    ];
    for (const [user, body, expected] of steps)
      expect(errorOf(await bid(id, user, body)), JSON.stringify(body)).toBe(expected);
    const low = await bid(id, a, { amount: 111 });
    expect(low.body.error.details).toEqual({ minBidMinor: 12000 });
    expect(low.body.error.message).toBe("bid_too_low");
    const sale = await saleOf(id, a);
    expect(sale.auction).toMatchObject({
      bidCount: 2,
      currentBidMinor: 11000,
      nextMinBidMinor: 12000,
      buyNowAvailable: false,
    });
    expect(sale.viewer.my.status).toBe("outbid");
    expect(sale.leader.mine).toBe(false);
    const history = await api(`/v1/offers/${id}/history?order=asc`);
    expect(history.body.items.map((h: { type: string; amountMinor: number }) => [h.type, h.amountMinor])).toEqual([
      ["bid", 10000],
      ["bid", 11000],
    ]);
  });

  it("moves the end to 30 minutes after a bid in the last 30 minutes, and only then", async () => {
    const [a] = buyers;
    for (const [minutesLeft, extended] of [
      [10, true],
      [45, false],
    ] as const) {
      const { id } = await listing(
        seller,
        auction({ endsAt: new Date(Date.now() + minutesLeft * 60_000).toISOString() }),
      );
      const before = Date.now();
      const res = await bid(id, a, { amount: 100 });
      const end = Date.parse(res.body.sale.endsAt);
      if (extended) expect(end - before).toBeGreaterThanOrEqual(30 * 60_000 - 50);
      else expect(end - before).toBeLessThan(46 * 60_000);
      const types = (await api(`/v1/offers/${id}/history`)).body.items.map((h: { type: string }) => h.type);
      expect(types.includes("extended")).toBe(extended);
    }
  });

  it("sells at once on buy now and makes the deal", async () => {
    const [a] = buyers;
    const { id } = await listing(seller, auction({ buyNowPrice: 400 }));
    const res = await bid(id, a, { buyNow: true });
    expect(res.status).toBe(200);
    expect(res.body.claim).toMatchObject({ status: "won", amountMinor: 40000, kind: "buy_now" });
    const deal = await withDb((db) =>
      db.selectFrom("deals").selectAll().where("id", "=", res.body.claim.dealId).executeTakeFirst(),
    );
    expect(deal).toMatchObject({ buyer_id: a.id, seller_id: seller.id, total: 400, status: "pending" });
  });

  it("applies a bid once per idempotency key", async () => {
    const [a] = buyers;
    const { id } = await listing(seller, auction());
    const key = crypto.randomUUID();
    const first = await post(`/v1/offers/${id}/bid`, a, { amount: 100 }, key);
    const again = await post(`/v1/offers/${id}/bid`, a, { amount: 100 }, key);
    expect([first.status, again.status]).toEqual([200, 200]);
    expect(again.headers.get("idempotent-replayed")).toBe("true");
    expect(again.body.claim.id).toBe(first.body.claim.id);
    expect((await saleOf(id, a)).auction.bidCount).toBe(1);
  });

  it("serializes 50 bids at once: every accepted bid clears the one before by the increment", {
    timeout: 120_000,
  }, async () => {
    // Sign-ups hash passwords a few at a time, so the bidders join in small groups.
    const bidders: TestUser[] = [];
    for (let i = 0; i < 5; i++) bidders.push(...(await Promise.all(Array.from({ length: 10 }, () => signUp()))));
    const { id } = await listing(seller, auction());
    const results = await Promise.all(bidders.map((user, i) => bid(id, user, { amount: 100 + 10 * (i % 12) })));
    const accepted = results.filter((r) => r.status === 200);
    expect(accepted.length).toBeGreaterThan(0);
    expect(results.every((r) => r.status === 200 || r.body.error?.code === "bid_too_low")).toBe(true);
    const history = await api(`/v1/offers/${id}/history?order=asc&limit=100`);
    const amounts = history.body.items
      .filter((h: { type: string }) => h.type === "bid")
      .map((h: { amountMinor: number }) => h.amountMinor);
    expect(amounts.length).toBe(accepted.length);
    for (let i = 1; i < amounts.length; i++) expect(amounts[i]).toBeGreaterThanOrEqual(amounts[i - 1] + 1000);
    const sale = await saleOf(id, seller);
    expect(sale.auction.bidCount).toBe(accepted.length);
    expect(sale.auction.currentBidMinor).toBe(amounts.at(-1));
  });
});

describe("the seller's steps", () => {
  it("locks the terms after the first claim and closes early only with a reason", async () => {
    const [a] = buyers;
    const { id } = await listing(seller, auction());
    expect(
      (await api(`/v1/offers/${id}`, { method: "PATCH", token: seller.token, body: { amount: 120 } })).status,
    ).toBe(200);
    await bid(id, a, { amount: 100 });
    const locked = await api(`/v1/offers/${id}`, { method: "PATCH", token: seller.token, body: { amount: 130 } });
    expect(errorOf(locked)).toBe("409 offer_locked");
    expect(
      (await api(`/v1/offers/${id}`, { method: "PATCH", token: seller.token, body: { title: "Renamed" } })).status,
    ).toBe(200);
    expect(errorOf(await post(`/v1/offers/${id}/close`, seller, {}))).toBe("409 claims_exist");
    expect((await post(`/v1/offers/${id}/close`, seller, { reason: "card damaged" })).status).toBe(200);
    const sale = await saleOf(id, a);
    expect(sale.phase).toBe("closed");
    expect(sale.viewer.my.claims[0].status).toBe("cancelled");
    const notes = await api("/v1/me/notifications", { token: a.token });
    expect(
      notes.body.items.some(
        (n: { type: string; data: { reason: string } }) => n.type === "sale_closed" && n.data.reason === "card damaged",
      ),
    ).toBe(true);
  });

  it("explains why a user cannot take part and refuses their claims", async () => {
    const [a] = buyers;
    const { id } = await listing(seller, { format: "mine", maxPerPerson: 1, ...timed, friendsOnly: true });
    expect((await saleOf(id, null)).viewer).toMatchObject({ eligible: false, reason: "signed_out" });
    expect((await saleOf(id, seller)).viewer).toMatchObject({ reason: "own_offer", isSeller: true });
    expect((await saleOf(id, a)).viewer.reason).toBe("friends_only");
    expect(errorOf(await claim(id, a, { quantity: 1 }))).toBe("403 friends_only");
    // A friend of the seller may take part.
    const [, friend] = buyers;
    await api("/v1/friends/requests", { token: friend.token, body: { username: seller.username } });
    await api(`/v1/friends/requests/${friend.username}/accept`, { token: seller.token, method: "POST" });
    expect((await saleOf(id, friend)).viewer).toMatchObject({ eligible: true, reason: null });
    const rated = await listing(seller, { format: "mine", maxPerPerson: 1, ...timed, minRatings: 3 });
    const refused = await claim(rated.id, a, { quantity: 1 });
    expect(refused.body.error).toMatchObject({ code: "min_ratings", details: { needed: 3, have: 0 } });
  });

  it("refuses an auction that ends in the past and suggests an end in the evening", async () => {
    const copy = await post("/v1/inventory/copies", seller, { itemId: VENUSAUR, variant: "holo", quantity: 1 });
    const res = await post("/v1/offers", seller, {
      title: "Late",
      amount: 100,
      currency: "PHP",
      delivery: "both",
      lines: [{ copyId: copy.body.copy.id, quantity: 1 }],
      sale: auction({ endsAt: new Date(Date.now() - 1000).toISOString() }),
    });
    expect(res.body.error).toMatchObject({ code: "validation_failed" });
    const suggested = await api("/v1/sale-formats/suggested-end?from=2026-03-01T00:00:00.000Z");
    expect(Date.parse(suggested.body.endsAt)).toBeGreaterThan(Date.now());
    expect(new Date(suggested.body.endsAt).getUTCHours()).toBe(13);
  });
});
