import WebSocket from "ws";
import { beforeAll, describe, expect, it } from "vitest";
import { api, baseUrl, signUp, type TestUser } from "./helpers";
import { addWishItems, createWishlist } from "../src/modules/wishlists/service";
import { withDb } from "./db";

// Offer actions, deal requests and proposals, and the notifications and board frames they send.

const VENUSAUR = "swsh3.5-1";

const post = (path: string, user: TestUser | null, body: unknown = {}) => api(path, { token: user?.token, body });
const patch = (path: string, user: TestUser, body: unknown) => api(path, { method: "PATCH", token: user.token, body });

async function copy(user: TestUser, quantity = 3): Promise<string> {
  const res = await post("/v1/inventory/copies", user, { itemId: VENUSAUR, variant: "holo", quantity });
  expect(res.status).toBe(201);
  return res.body.copy.id;
}

async function offer(user: TestUser, quantity = 2, extra: Record<string, unknown> = {}) {
  const copyId = await copy(user, 3);
  const res = await post("/v1/offers", user, {
    title: "Venusaur V",
    amount: 450,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId, quantity }],
    ...extra,
  });
  expect(res.status).toBe(201);
  return { id: res.body.id as string, copyId };
}

interface Frame {
  type: string;
  data: Record<string, unknown>;
}

/** An open realtime socket of the user and every frame it received so far. */
async function connect(user: TestUser) {
  const { body } = await post("/v1/realtime/ticket", user);
  const socket = new WebSocket(`${baseUrl().replace(/^http/, "ws")}${body.path}?ticket=${body.ticket}`);
  const frames: Frame[] = [];
  socket.on("message", (raw) => frames.push(JSON.parse(String(raw))));
  const waitFor = async (match: (f: Frame) => boolean): Promise<Frame> => {
    for (let i = 0; i < 200; i++) {
      const found = frames.find(match);
      if (found) return found;
      await new Promise((r) => setTimeout(r, 10));
    }
    throw new Error(`no matching frame among ${frames.map((f) => f.type).join(", ")}`);
  };
  await waitFor((f) => f.type === "ready");
  return { socket, frames, waitFor };
}

let seller: TestUser;
let buyer: TestUser;

beforeAll(async () => {
  [seller, buyer] = await Promise.all([signUp(), signUp()]);
});

describe("offer actions", () => {
  it("bumps an active offer once a day and moves it to the top of the board", async () => {
    const first = await offer(seller);
    const second = await offer(seller);
    // Pretend the first offer was listed two days ago.
    const twoDaysAgo = new Date(Date.now() - 2 * 86_400_000).toISOString();
    await withDb((db) => db.updateTable("offers").set({ listed_at: twoDaysAgo }).where("id", "=", first.id).execute());

    const bumped = await post(`/v1/offers/${first.id}/bump`, seller);
    expect(bumped.status).toBe(200);
    expect(bumped.body.bumpedAt).toBe(bumped.body.listedAt);
    const mine = (await api("/v1/me/offers?limit=2", { token: seller.token })).body.items.map(
      (o: { id: string }) => o.id,
    );
    expect(mine).toEqual([first.id, second.id]);

    const again = await post(`/v1/offers/${first.id}/bump`, seller);
    expect(again.status).toBe(429);
    expect(again.body.error.code).toBe("too_many_bumps");
    expect(Date.parse(again.body.error.details.retryAt)).toBeGreaterThan(Date.now());
    expect((await post(`/v1/offers/${second.id}/bump`, buyer)).status).toBe(403);
  });

  it("relists a closed offer only while its copies are still there, and marks offers sold", async () => {
    const { id, copyId } = await offer(seller, 2);
    expect((await post(`/v1/offers/${id}/relist`, seller)).body.error.code).toBe("offer_not_relistable");
    expect((await post(`/v1/offers/${id}/close`, seller, { reason: "keeping it" })).status).toBe(200);
    const relisted = await post(`/v1/offers/${id}/relist`, seller);
    expect(relisted.body).toMatchObject({ status: "active", closedAt: null, relistCount: 1 });

    // Two of the three copies go elsewhere: the closed offer of two can no longer come back.
    await post(`/v1/offers/${id}/close`, seller);
    await withDb((db) => db.updateTable("copies").set({ quantity: 1 }).where("id", "=", copyId).execute());
    const refused = await post(`/v1/offers/${id}/relist`, seller);
    expect(refused.status).toBe(409);
    expect(refused.body.error.code).toBe("offer_not_relistable");

    const sold = await post(`/v1/offers/${id}/sold`, seller);
    expect(sold.body).toMatchObject({ status: "sold", soldAt: expect.any(String) });
    expect((await post(`/v1/offers/${id}/relist`, seller)).body.error.code).toBe("offer_not_relistable");
    expect((await post(`/v1/offers/${id}/sold`, seller)).status).toBe(409);
  });

  it("writes a Facebook post with the items, the price and the offer's address", async () => {
    const { id } = await offer(seller, 1, { paymentTags: ["gcash"], meetupSpots: "SM North" });
    const res = await api(`/v1/offers/${id}/fb-post?language=taglish`);
    expect(res.status).toBe(200);
    expect(res.body.text).toContain("WTS: Venusaur V");
    expect(res.body.text).toContain("Venusaur V (");
    expect(res.body.text).toContain("PHP 450 each");
    expect(res.body.text).toContain("MOP: GCash");
    expect(res.body.text).toMatch(new RegExp(`/board/offers/${id}$`));
    expect((await api(`/v1/offers/${id}/fb-post?language=de`)).status).toBe(400);
  });

  it("tells a buyer looking at an offer that it was edited and closed", async () => {
    const { id } = await offer(seller);
    const watcher = await connect(buyer);
    watcher.socket.send(JSON.stringify({ type: "watch", offerIds: [id] }));
    await new Promise((r) => setTimeout(r, 50));
    await patch(`/v1/offers/${id}`, seller, { amount: 400 });
    await watcher.waitFor((f) => f.type === "offer.state" && f.data.offerId === id && f.data.state === "edited");
    await post(`/v1/offers/${id}/close`, seller);
    await watcher.waitFor((f) => f.type === "offer.state" && f.data.offerId === id && f.data.state === "closed");
    watcher.socket.close();
  });
});

describe("deal requests and proposals", () => {
  it("notifies the seller live, and accepting creates a pending deal that reserves the copies", async () => {
    const [s, b] = await Promise.all([signUp(), signUp()]);
    const { id, copyId } = await offer(s, 2);
    const live = await connect(s);

    const requested = await post(`/v1/offers/${id}/deals`, b, {
      lines: [{ offerId: id, quantity: 2 }],
      proposedTotal: 800,
      note: "Can we meet at Trinoma?",
      delivery: "meetup",
    });
    expect(requested.status).toBe(201);
    expect(requested.body).toMatchObject({ status: "open", from: "me", total: 800, listTotal: 900, currency: "PHP" });
    const note = await live.waitFor((f) => f.type === "notification.created");
    expect(note.data).toMatchObject({ type: "deal_request", data: { proposalId: requested.body.id, offerId: id } });
    await live.waitFor((f) => f.type === "unread.count" && f.data.notifications === 1);

    const incoming = await api("/v1/me/proposals?box=incoming", { token: s.token });
    expect(incoming.body.items.map((p: { id: string; from: string }) => [p.id, p.from])).toEqual([
      [requested.body.id, "them"],
    ]);
    // Only the recipient accepts.
    expect((await post(`/v1/proposals/${requested.body.id}/accept`, b)).status).toBe(403);
    const accepted = await post(`/v1/proposals/${requested.body.id}/accept`, s);
    expect(accepted.status).toBe(200);
    expect(accepted.body.proposal.status).toBe("accepted");
    expect(accepted.body.deal).toMatchObject({
      status: "pending",
      role: "seller",
      counterpartId: b.id,
      deliveryMode: "meetup",
      total: { amount: 800, currency: "PHP" },
    });
    const reserved = await withDb((db) =>
      db.selectFrom("copies").select("reserved_quantity").where("id", "=", copyId).executeTakeFirstOrThrow(),
    );
    expect(reserved.reserved_quantity).toBe(2);
    // A stale proposal cannot be answered twice.
    const twice = await post(`/v1/proposals/${requested.body.id}/accept`, s);
    expect(twice.status).toBe(409);
    expect(twice.body.error.code).toBe("proposal_not_open");
    live.socket.close();
  });

  it("refuses requests for one's own offer, across a block, for a closed offer and twice", async () => {
    const [s, b, blocked] = await Promise.all([signUp(), signUp(), signUp()]);
    const open = await offer(s);
    const closed = await offer(s);
    await post(`/v1/offers/${closed.id}/close`, s);
    await post(`/v1/users/${blocked.username}/block`, s);
    const body = (offerId: string) => ({ lines: [{ offerId, quantity: 1 }], delivery: "shipping" });

    const cases: Array<[TestUser, string, number, string]> = [
      [s, open.id, 403, "own_offer"],
      [b, closed.id, 409, "offer_not_active"],
      [blocked, open.id, 403, "blocked"],
      [b, open.id, 201, ""],
      [b, open.id, 409, "request_open"],
    ];
    for (const [user, offerId, status, code] of cases) {
      const res = await post(`/v1/offers/${offerId}/deals`, user, body(offerId));
      expect([res.status, res.body.error?.code ?? ""]).toEqual([status, code]);
    }
    // More copies than the offer holds.
    const other = await signUp();
    const tooMany = await post(`/v1/offers/${open.id}/deals`, other, {
      lines: [{ offerId: open.id, quantity: 5 }],
      delivery: "shipping",
    });
    expect(tooMany.body.error.code).toBe("request_line_unavailable");
  });

  it("refuses a request across a block the buyer made too", async () => {
    const [s, b] = await Promise.all([signUp(), signUp()]);
    const { id } = await offer(s);
    // The buyer blocked the seller: the offer is hidden from them, and a request by address is refused.
    await post(`/v1/users/${s.username}/block`, b);
    const res = await post(`/v1/offers/${id}/deals`, b, { lines: [{ offerId: id, quantity: 1 }], delivery: "meetup" });
    expect(res.status).toBe(403);
    expect(res.body.error.code).toBe("blocked");
  });

  it("counters, edits, declines and withdraws, each by the right side and only while open", async () => {
    const [s, b] = await Promise.all([signUp(), signUp()]);
    const { id } = await offer(s, 2);
    const first = (
      await post(`/v1/offers/${id}/deals`, b, { lines: [{ offerId: id, quantity: 1 }], delivery: "shipping" })
    ).body;

    const nothing = await patch(`/v1/requests/${first.id}`, b, { delivery: "shipping" });
    expect(nothing.body.error).toMatchObject({ code: "validation_failed", message: "nothing to change" });
    expect((await patch(`/v1/requests/${first.id}`, s, { note: "mine now" })).status).toBe(403);
    const edited = await patch(`/v1/requests/${first.id}`, b, { lines: [{ offerId: id, quantity: 2 }] });
    expect(edited.body).toMatchObject({ total: 900, lines: [{ quantity: 2 }] });

    const countered = await post(`/v1/requests/${first.id}/counter`, s, { proposedTotal: 850 });
    expect(countered.status).toBe(201);
    expect(countered.body).toMatchObject({ status: "open", from: "me", total: 850, parentId: first.id });
    // The original is answered now: editing or accepting it is stale.
    expect((await patch(`/v1/requests/${first.id}`, b, { note: "late" })).body.error.code).toBe("proposal_not_open");
    expect((await post(`/v1/proposals/${first.id}/accept`, s)).body.error.code).toBe("proposal_not_open");

    // The buyer may not withdraw the seller's counter; the seller may.
    expect((await post(`/v1/proposals/${countered.body.id}/withdraw`, b)).status).toBe(403);
    const declined = await post(`/v1/proposals/${countered.body.id}/decline`, b);
    expect(declined.body.status).toBe("declined");
    expect((await post(`/v1/proposals/${countered.body.id}/withdraw`, s)).body.error.code).toBe("proposal_not_open");
    const outsider = await signUp();
    expect((await post(`/v1/proposals/${countered.body.id}/decline`, outsider)).status).toBe(404);
  });

  it("closes a proposal whose copies went elsewhere instead of accepting it, and expires old ones", async () => {
    const [s, b, c] = await Promise.all([signUp(), signUp(), signUp()]);
    const { id } = await offer(s, 3);
    const body = { lines: [{ offerId: id, quantity: 2 }], delivery: "meetup" };
    const fromB = (await post(`/v1/offers/${id}/deals`, b, body)).body;
    const fromC = (await post(`/v1/offers/${id}/deals`, c, body)).body;
    expect((await post(`/v1/proposals/${fromB.id}/accept`, s)).status).toBe(200);
    const late = await post(`/v1/proposals/${fromC.id}/accept`, s);
    expect(late.status).toBe(409);
    expect(late.body.error.code).toBe("copy_unavailable");
    const mine = (await api(`/v1/offers/${id}/requests`, { token: c.token })).body.items;
    expect(mine.map((p: { status: string }) => p.status)).toEqual(["superseded"]);

    const again = (await post(`/v1/offers/${id}/deals`, c, { ...body, lines: [{ offerId: id, quantity: 1 }] })).body;
    await withDb((db) =>
      db
        .updateTable("proposals")
        .set({ expires_at: new Date(Date.now() - 1000).toISOString() })
        .where("id", "=", again.id)
        .execute(),
    );
    expect((await post(`/v1/proposals/${again.id}/accept`, s)).body.error.code).toBe("proposal_expired");
  });
});

describe("baskets", () => {
  it("keeps one basket per seller and sends it as one request, then empties it", async () => {
    const [s1, s2, b] = await Promise.all([signUp(), signUp(), signUp()]);
    const [a, c, other] = await Promise.all([offer(s1, 2), offer(s1, 1), offer(s2, 1)]);
    await post("/v1/baskets/lines", b, { offerId: a.id, quantity: 2 });
    await post("/v1/baskets/lines", b, { offerId: c.id });
    const both = (await post("/v1/baskets/lines", b, { offerId: other.id })).body.items;
    expect(both.map((x: { seller: { id: string }; lines: unknown[] }) => [x.seller.id, x.lines.length]).sort()).toEqual(
      [
        [s1.id, 2],
        [s2.id, 1],
      ].sort(),
    );
    const first = both.find((x: { seller: { id: string } }) => x.seller.id === s1.id);
    expect(first).toMatchObject({ total: 1350, currency: "PHP" });

    // A line belongs to its seller's basket only.
    expect((await patch(`/v1/baskets/${s2.id}/lines/${a.id}`, b, { quantity: 1 })).status).toBe(404);
    expect((await post(`/v1/baskets/${s1.id}/renew`, s2)).status).toBe(404);
    expect((await post("/v1/baskets/lines", s1, { offerId: a.id })).body.error.code).toBe("own_offer");

    expect((await post(`/v1/baskets/${s1.id}/send`, b, {})).body.error.details.issues).toEqual([
      { path: "delivery", message: "required" },
    ]);
    const sent = await post(`/v1/baskets/${s1.id}/send`, b, { delivery: "meetup", note: "All three" });
    expect(sent.status).toBe(201);
    expect(sent.body).toMatchObject({ status: "open", total: 1350, note: "All three" });
    expect(sent.body.lines.map((l: { offerId: string }) => l.offerId)).toEqual([a.id, c.id]);
    const left = (await api("/v1/baskets", { token: b.token })).body.items;
    expect(left.map((x: { seller: { id: string } }) => x.seller.id)).toEqual([s2.id]);
  });

  it("refuses to send a basket with an unavailable line and keeps it", async () => {
    const [s, b] = await Promise.all([signUp(), signUp()]);
    const { id } = await offer(s, 1);
    await post("/v1/baskets/lines", b, { offerId: id });
    await post(`/v1/offers/${id}/close`, s);
    const listed = (await api("/v1/baskets", { token: b.token })).body.items[0];
    expect(listed.lines[0].available).toBe(false);
    const res = await post(`/v1/baskets/${s.id}/send`, b, { delivery: "shipping" });
    expect([res.status, res.body.error.code]).toEqual([409, "basket_has_unavailable"]);
    expect((await api("/v1/baskets", { token: b.token })).body.items).toHaveLength(1);
  });
});

describe("strikes, reports, meetup spots and matches", () => {
  it("lists strikes, takes one appeal while a strike counts, and pauses requests at the limit", async () => {
    const [u, s] = await Promise.all([signUp(), signUp()]);
    const now = Date.now();
    const strike = (id: string, expires: number) => ({
      id,
      user_id: u.id,
      reason: "no_show",
      deal_id: null,
      created_at: new Date(now - 1000).toISOString(),
      expires_at: new Date(expires).toISOString(),
      reversed_at: null,
      appeal_text: null,
      appealed_at: null,
      appeal_decision: null,
      appeal_note: null,
      decided_at: null,
    });
    const ids = [`${u.id}-a`, `${u.id}-b`, `${u.id}-c`, `${u.id}-old`];
    await withDb((db) =>
      db
        .insertInto("strikes")
        .values([
          strike(ids[0], now + 86_400_000),
          strike(ids[1], now + 86_400_000),
          strike(ids[2], now + 86_400_000),
          strike(ids[3], now - 1000),
        ])
        .execute(),
    );
    const list = (await api("/v1/me/strikes", { token: u.token })).body;
    expect(list).toMatchObject({ activeCount: 3, limit: 3, tradingPaused: true });

    const { id } = await offer(s);
    const paused = await post(`/v1/offers/${id}/deals`, u, {
      lines: [{ offerId: id, quantity: 1 }],
      delivery: "meetup",
    });
    expect([paused.status, paused.body.error.code]).toEqual([403, "trading_paused"]);

    const appeal = (strikeId: string, text = "The buyer never answered my messages.") =>
      post(`/v1/me/strikes/${strikeId}/appeal`, u, { text });
    expect((await appeal(ids[0], "short")).status).toBe(400);
    expect((await appeal(ids[0])).body.appeal).toMatchObject({ decision: null });
    expect((await appeal(ids[0])).body.error.code).toBe("appeal_exists");
    expect((await appeal(ids[3])).body.error.code).toBe("strike_not_active");
    expect((await post(`/v1/me/strikes/${ids[1]}/appeal`, s, { text: "Not my strike at all." })).status).toBe(404);
  });

  it("stores one report per reporter and target, for things the reporter can see", async () => {
    const [u, s] = await Promise.all([signUp(), signUp()]);
    const { id } = await offer(s);
    const report = (body: Record<string, unknown>) => post("/v1/reports", u, body);
    expect((await report({ targetType: "offer", targetId: id, reason: "scam" })).status).toBe(201);
    expect((await report({ targetType: "offer", targetId: id, reason: "spam" })).body.error.code).toBe(
      "already_reported",
    );
    expect((await report({ targetType: "user", targetId: s.id, reason: "other" })).status).toBe(400);
    expect(
      (await report({ targetType: "user", targetId: s.id, reason: "other", note: "Asks for payment off the app" }))
        .status,
    ).toBe(201);
    expect((await report({ targetType: "message", targetId: "no-such", reason: "spam" })).status).toBe(404);
    expect((await report({ targetType: "deal", targetId: id, reason: "spam" })).status).toBe(400);
    const stored = await withDb((db) => db.selectFrom("reports").selectAll().where("reporter_id", "=", u.id).execute());
    expect(stored.map((r) => [r.target_type, r.reason, r.status]).sort()).toEqual([
      ["offer", "scam", "open"],
      ["user", "other", "open"],
    ]);
  });

  it("matches wanted items with offers and trade copies with wanters, respecting blocks and trade settings", async () => {
    const [wanter, seller, blockedSeller, closedUser] = await Promise.all([signUp(), signUp(), signUp(), signUp()]);
    const want = (userId: string, itemId: string) =>
      withDb(async (db) => {
        const list = await createWishlist(db, userId, { name: "Wants", visibility: "private" });
        await addWishItems(db, userId, list.id, [{ itemId, quantity: 1, priority: "normal" }]);
      });
    await want(wanter.id, VENUSAUR);
    await want(closedUser.id, VENUSAUR);
    await post(`/v1/users/${blockedSeller.username}/block`, wanter);
    const live = await connect(wanter);
    const blockedOffer = await offer(blockedSeller);
    const { id } = await offer(seller);
    // The wanter hears of the new offer at once, and nothing of the blocked seller's.
    const found = await live.waitFor((f) => f.type === "notification.created" && f.data.type === "match_found");
    expect(found.data.data).toMatchObject({ offerId: id, itemIds: [VENUSAUR] });
    expect(live.frames.some((f) => (f.data.data as { offerId?: string })?.offerId === blockedOffer.id)).toBe(false);
    live.socket.close();

    // Other tests list Venusaur too; this test looks at its own sellers.
    const matched = async () =>
      (await api("/v1/me/matches", { token: wanter.token })).body.items as Array<{
        id: string;
        itemIds: string[];
        offer: { seller: { id: string } };
      }>;
    const first = await matched();
    expect(first.find((x) => x.id === id)?.itemIds).toEqual([VENUSAUR]);
    expect(first.some((x) => x.offer.seller.id === blockedSeller.id)).toBe(false);
    await post(`/v1/me/matches/${id}/dismiss`, wanter);
    expect((await matched()).some((x) => x.id === id)).toBe(false);

    // The seller has Venusaur for trade: the wanter shows up, the user closed to trades does not.
    await withDb((db) =>
      db.updateTable("copies").set({ trade_quantity: 1 }).where("user_id", "=", seller.id).execute(),
    );
    await api("/v1/me/trade-settings", { method: "PATCH", token: closedUser.token, body: { openToTrades: false } });
    const trades = (await api("/v1/me/trade-matches", { token: seller.token })).body.items;
    expect(trades.map((t: { user: { id: string } }) => t.user.id)).toEqual([wanter.id]);
  });
});
