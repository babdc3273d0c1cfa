import crypto from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { api, restrict, signUp, type TestUser } from "./helpers";
import { withDb } from "./db";

// Venusaur V (holo only) and Pikachu of Base Set, so that bundle lines show two items.
const VENUSAUR = "swsh3.5-1";
const PIKACHU = "base1-58";

let seller: TestUser;
let buyer: TestUser;
let pikachuVariant: string;

beforeAll(async () => {
  [seller, buyer] = await Promise.all([signUp(), signUp()]);
  pikachuVariant = (await api(`/v1/catalog/items/${PIKACHU}`)).body.variants[0];
});

async function copy(user: TestUser, quantity = 3, itemId = VENUSAUR): Promise<string> {
  const res = await api("/v1/inventory/copies", {
    token: user.token,
    body: { itemId, variant: itemId === VENUSAUR ? "holo" : pikachuVariant, quantity },
  });
  expect(res.status).toBe(201);
  return res.body.copy.id;
}

const offerBody = (copyId: string, extra: Record<string, unknown> = {}) => ({
  title: "Venusaur V, pack fresh",
  amount: 450,
  currency: "PHP",
  delivery: "both",
  lines: [{ copyId, quantity: 1 }],
  ...extra,
});

const post = (path: string, user: TestUser | null, body: unknown) => api(path, { token: user?.token, body });
const patch = (path: string, user: TestUser, body: unknown) => api(path, { method: "PATCH", token: user.token, body });

describe("creating and reading offers", () => {
  it("creates a single offer that everyone can read with its seller and catalogue item", async () => {
    const copyId = await copy(seller);
    const created = await post(
      "/v1/offers",
      seller,
      offerBody(copyId, {
        description: "Sleeved since opening.",
        shippingPaidBy: "buyer",
        paymentTags: ["gcash", "gcash", "cash_meetup"],
        regionCode: "130000000",
        meetupSpots: "SM North EDSA",
      }),
    );
    expect(created.status).toBe(201);
    const offer = created.body;
    expect(offer).toMatchObject({
      kind: "single",
      status: "active",
      title: "Venusaur V, pack fresh",
      description: "Sleeved since opening.",
      amount: 450,
      currency: "PHP",
      sale: { format: "fixed" },
      delivery: "both",
      shippingPaidBy: "buyer",
      paymentTags: ["gcash", "cash_meetup"],
      regionCode: "130000000",
      meetupSpots: "SM North EDSA",
      seller: { id: seller.id, username: seller.username },
      quantity: 1,
      closedAt: null,
    });
    expect(offer.lines).toEqual([
      expect.objectContaining({
        copyId,
        quantity: 1,
        variant: "holo",
        condition: "NM",
        item: expect.objectContaining({ id: VENUSAUR, name: "Venusaur V", setId: "swsh3.5", number: "1", image: null }),
      }),
    ]);
    expect(offer.lines[0].item.setName).toBeTruthy();
    expect(new Date(offer.createdAt).toISOString()).toBe(offer.createdAt);

    // Reading is the same for the seller, another user and a visitor without a session.
    for (const token of [seller.token, buyer.token, undefined]) {
      const read = await api(`/v1/offers/${offer.id}`, { token });
      expect(read.status).toBe(200);
      expect(read.body).toEqual(offer);
    }
    expect((await api(`/v1/offers/${crypto.randomUUID()}`)).body.error.code).toBe("not_found");
  });

  it("creates a bundle of several lines and keeps its lines in order", async () => {
    const [a, b] = [await copy(seller, 2), await copy(seller, 1, PIKACHU)];
    const res = await post(
      "/v1/bundles",
      seller,
      offerBody(a, {
        title: "Starter bundle",
        amount: 999.5,
        lines: [
          { copyId: a, quantity: 2 },
          { copyId: b, quantity: 1 },
        ],
      }),
    );
    expect(res.status).toBe(201);
    expect(res.body).toMatchObject({ kind: "bundle", amount: 999.5, quantity: 3 });
    expect(res.body.lines.map((l: { item: { id: string } }) => l.item.id)).toEqual([VENUSAUR, PIKACHU]);
  });

  it("keeps showing a line whose copy later left the inventory", async () => {
    const copyId = await copy(seller, 1);
    const offer = (await post("/v1/offers", seller, offerBody(copyId))).body;
    expect((await api(`/v1/inventory/copies/${copyId}`, { method: "DELETE", token: seller.token })).status).toBe(200);
    const read = await api(`/v1/offers/${offer.id}`);
    expect(read.body.lines[0]).toMatchObject({ copyId, item: { id: VENUSAUR, name: "Venusaur V" } });
  });

  it("needs a session to create", async () => {
    const res = await post("/v1/offers", null, offerBody("any"));
    expect(res.status).toBe(401);
  });
});

describe("sellers under a restriction", () => {
  it("hides their offers from everyone else while it lasts, and shows them again after", async () => {
    const banned = await signUp();
    const created = await post("/v1/offers", banned, offerBody(await copy(banned), { title: "Soon hidden" }));
    expect(created.status).toBe(201);
    const onBoard = async () =>
      (await api(`/v1/offers?q=Soon hidden&limit=50`, { token: buyer.token })).body.items.some(
        (o: { id: string }) => o.id === created.body.id,
      );
    expect(await onBoard()).toBe(true);
    await restrict(banned.id, "suspension", "2099-01-01T00:00:00.000Z");
    expect(await onBoard()).toBe(false);
    expect((await api(`/v1/offers/${created.body.id}`, { token: buyer.token })).status).toBe(404);
    expect((await api(`/v1/offers/${created.body.id}`)).status).toBe(404);
    await restrict(banned.id, "suspension", "2001-01-01T00:00:00.000Z");
    expect(await onBoard()).toBe(true);
  });
});

describe("input rules", () => {
  let copyId: string;
  beforeAll(async () => {
    copyId = await copy(seller, 5);
  });

  const line = (quantity: number) => [{ copyId: "c", quantity }];
  it.each([
    ["title", { title: "   " }],
    ["title", { title: "x".repeat(81) }],
    ["description", { description: "x".repeat(1001) }],
    ["amount", { amount: 0 }],
    ["amount", { amount: 100_000_001 }],
    ["amount", { amount: 10.005 }],
    ["currency", { currency: "XYZ" }],
    ["lines", { lines: [] }],
    ["lines", { lines: Array.from({ length: 101 }, (_, i) => ({ copyId: `c${i}`, quantity: 1 })) }],
    ["lines.0.quantity", { lines: line(0) }],
    ["lines.0.quantity", { lines: line(101) }],
    ["sale.payWithinHours", { sale: { format: "mine", maxPerPerson: 2, payWithinHours: 36 } }],
    ["delivery", { delivery: "drone" }],
    ["shippingPaidBy", { shippingPaidBy: "nobody" }],
    ["paymentTags.0", { paymentTags: ["crypto"] }],
    ["regionCode", { regionCode: "1234567890123" }],
    ["meetupSpots", { meetupSpots: "x".repeat(301) }],
    ["", { colour: "green" }],
  ])("refuses a bad %s", async (path, extra) => {
    const res = await post("/v1/bundles", seller, offerBody(copyId, extra));
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe("validation_failed");
    expect(res.body.error.details.issues.map((i: { path: string }) => i.path)).toContain(path);
  });

  it("refuses the same copy twice and a single offer of two lines", async () => {
    const other = await copy(seller, 1, PIKACHU);
    const twice = await post(
      "/v1/bundles",
      seller,
      offerBody(copyId, {
        lines: [
          { copyId, quantity: 1 },
          { copyId, quantity: 1 },
        ],
      }),
    );
    expect(twice.body.error.details.issues[0]).toMatchObject({ path: "lines", message: "each copy at most once" });
    const two = await post(
      "/v1/offers",
      seller,
      offerBody(copyId, {
        lines: [
          { copyId, quantity: 1 },
          { copyId: other, quantity: 1 },
        ],
      }),
    );
    expect(two.body.error.details.issues[0]).toMatchObject({ path: "lines", message: "a single offer has one line" });
  });

  it("sells only free copies of the seller's own inventory", async () => {
    const strangers = await copy(buyer, 1);
    const mine = await copy(seller, 3);
    // Two of the three are promised in a pending sale and may not be offered again.
    const pending = await api(`/v1/inventory/copies/${mine}/dispose`, {
      token: seller.token,
      body: { kind: "sold", quantity: 2, pending: true },
    });
    expect(pending.status).toBe(201);
    const res = await post(
      "/v1/bundles",
      seller,
      offerBody(mine, {
        lines: [
          { copyId: mine, quantity: 2 },
          { copyId: strangers, quantity: 1 },
        ],
      }),
    );
    expect(res.status).toBe(400);
    expect(res.body.error.details.issues).toEqual([
      expect.objectContaining({ path: "lines.0.quantity", code: "not_enough_copies", available: 1 }),
      expect.objectContaining({ path: "lines.1.copyId", code: "copy_not_owned" }),
    ]);
    expect((await post("/v1/offers", seller, offerBody(mine))).status).toBe(201);
  });
});

describe("editing, closing and deleting", () => {
  it("lets the seller change some fields and keeps the rest", async () => {
    const copyId = await copy(seller, 4);
    const offer = (await post("/v1/offers", seller, offerBody(copyId, { description: "Kept" }))).body;
    const res = await patch(`/v1/offers/${offer.id}`, seller, {
      title: "Venusaur V, price drop",
      amount: 400,
      lines: [{ copyId, quantity: 3 }],
    });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({
      title: "Venusaur V, price drop",
      amount: 400,
      description: "Kept",
      delivery: "both",
      quantity: 3,
    });
    expect(res.body.updatedAt >= offer.updatedAt).toBe(true);
    expect((await api(`/v1/offers/${offer.id}`)).body).toEqual(res.body);
  });

  it("refuses bad edits without changing anything", async () => {
    const copyId = await copy(seller, 1);
    const offer = (await post("/v1/offers", seller, offerBody(copyId))).body;
    const cases: Array<[string, TestUser, unknown, number, string]> = [
      [`/v1/offers/${offer.id}`, seller, { title: "" }, 400, "validation_failed"],
      [`/v1/offers/${offer.id}`, seller, { lines: [{ copyId, quantity: 2 }] }, 400, "validation_failed"],
      [`/v1/offers/${offer.id}`, buyer, { title: "Mine now" }, 403, "forbidden"],
      [`/v1/bundles/${offer.id}`, seller, { title: "Not a bundle" }, 404, "not_found"],
      [`/v1/bundles/${crypto.randomUUID()}`, seller, { title: "Nothing" }, 404, "not_found"],
    ];
    for (const [path, user, body, status, code] of cases) {
      const res = await patch(path, user, body);
      expect([path, res.status, res.body.error.code]).toEqual([path, status, code]);
    }
    expect((await api(`/v1/offers/${offer.id}`)).body).toEqual(offer);
  });

  it("edits a bundle through its own address, lines included", async () => {
    const [a, b] = [await copy(seller, 1), await copy(seller, 1, PIKACHU)];
    const bundle = (
      await post(
        "/v1/bundles",
        seller,
        offerBody(a, {
          title: "Two cards",
          lines: [
            { copyId: a, quantity: 1 },
            { copyId: b, quantity: 1 },
          ],
        }),
      )
    ).body;
    const res = await patch(`/v1/bundles/${bundle.id}`, seller, { lines: [{ copyId: b, quantity: 1 }], amount: 120 });
    expect(res.status).toBe(200);
    expect(res.body).toMatchObject({ kind: "bundle", amount: 120, title: "Two cards" });
    expect(res.body.lines.map((l: { copyId: string }) => l.copyId)).toEqual([b]);
  });

  it("closes and deletes only for the seller; a deleted offer is gone for everyone", async () => {
    const copyId = await copy(seller, 1);
    const offer = (await post("/v1/offers", seller, offerBody(copyId))).body;
    expect((await api(`/v1/offers/${offer.id}`, { method: "DELETE", token: buyer.token })).status).toBe(403);
    const closed = await post(`/v1/offers/${offer.id}/close`, seller, { reason: "Sold at a meetup" });
    expect(closed.body).toMatchObject({ status: "closed" });
    expect(closed.body.closedAt).toBeTruthy();
    expect((await patch(`/v1/offers/${offer.id}`, seller, { amount: 1 })).body.error).toMatchObject({
      code: "conflict",
      message: "offer_not_active",
    });

    expect((await api(`/v1/offers/${offer.id}`, { method: "DELETE", token: seller.token })).status).toBe(200);
    for (const token of [seller.token, buyer.token])
      expect((await api(`/v1/offers/${offer.id}`, { token })).status).toBe(404);
    expect((await api(`/v1/offers/${offer.id}`, { method: "DELETE", token: seller.token })).status).toBe(404);
    expect((await patch(`/v1/offers/${offer.id}`, seller, { amount: 1 })).status).toBe(404);
  });
});

describe("offers hidden by moderation", () => {
  it("exist only for their seller, who finds them in the closed tab", async () => {
    const user = await signUp();
    const offer = (
      await post("/v1/offers", user, offerBody(await copy(user, 1), { title: `Hidden ${crypto.randomUUID()}` }))
    ).body;
    // No moderation route exists here yet, so the test hides the offer the way moderation will.
    await withDb((db) => db.updateTable("offers").set({ status: "hidden" }).where("id", "=", offer.id).execute());
    expect((await api(`/v1/offers/${offer.id}`, { token: user.token })).body.status).toBe("hidden");
    for (const token of [buyer.token, undefined])
      expect((await api(`/v1/offers/${offer.id}`, { token })).body.error.code).toBe("not_found");
    expect((await api(`/v1/offers/${offer.id}`, { method: "DELETE", token: buyer.token })).status).toBe(404);
    expect((await api(`/v1/offers?q=${encodeURIComponent(offer.title)}`)).body.items).toEqual([]);
    const closed = await api("/v1/me/offers?tab=closed", { token: user.token });
    expect(closed.body.items.map((o: { id: string }) => o.id)).toEqual([offer.id]);
  });
});

describe("lists", () => {
  it("pages the board newest first with filters, showing only active offers", async () => {
    const tag = crypto.randomBytes(4).toString("hex");
    const user = await signUp();
    const a = await copy(user, 5);
    const made: string[] = [];
    for (const [i, path] of ["/v1/offers", "/v1/bundles", "/v1/offers"].entries()) {
      made.push((await post(path, user, offerBody(a, { title: `Board ${tag} #${i}` }))).body.id);
    }
    const closed = (await post("/v1/offers", user, offerBody(a, { title: `Board ${tag} closed` }))).body.id;
    await post(`/v1/offers/${closed}/close`, user, {});

    const seen: string[] = [];
    let cursor: string | undefined;
    do {
      const res = await api(`/v1/offers?q=${tag.toUpperCase()}&limit=2${cursor ? `&cursor=${cursor}` : ""}`);
      expect(res.status).toBe(200);
      seen.push(...res.body.items.map((o: { id: string }) => o.id));
      cursor = res.body.nextCursor ?? undefined;
    } while (cursor);
    expect(seen).toEqual([...made].reverse());

    const bundles = await api(`/v1/offers?q=${tag}&kind=bundle`);
    expect(bundles.body.items.map((o: { id: string }) => o.id)).toEqual([made[1]]);
    for (const query of ["limit=0", "limit=101", "kind=lot", "cursor=nonsense"]) {
      expect((await api(`/v1/offers?${query}`)).body.error.code).toBe("validation_failed");
    }
  });

  it("hides offers between two users when either has blocked the other", async () => {
    const tag = crypto.randomBytes(4).toString("hex");
    const [blocker, blocked, bystander] = await Promise.all([signUp(), signUp(), signUp()]);
    const mine = (await post("/v1/offers", blocker, offerBody(await copy(blocker), { title: `Block ${tag} a` }))).body
      .id;
    const theirs = (await post("/v1/offers", blocked, offerBody(await copy(blocked), { title: `Block ${tag} b` }))).body
      .id;
    expect((await post(`/v1/users/${blocked.username}/block`, blocker, {})).status).toBeLessThan(300);
    const board = async (user: TestUser | null) =>
      (await api(`/v1/offers?q=${tag}`, { token: user?.token })).body.items.map((o: { id: string }) => o.id).sort();
    expect(await board(blocker)).toEqual([mine]);
    expect(await board(blocked)).toEqual([theirs]);
    expect(await board(bystander)).toEqual([mine, theirs].sort());
    expect(await board(null)).toEqual([mine, theirs].sort());
  });

  it("shows the user their own offers by tab", async () => {
    const user = await signUp();
    const a = await copy(user, 3);
    const open = (await post("/v1/offers", user, offerBody(a))).body.id;
    const closed = (await post("/v1/bundles", user, offerBody(a))).body.id;
    const gone = (await post("/v1/offers", user, offerBody(a))).body.id;
    await post(`/v1/offers/${closed}/close`, user, {});
    await api(`/v1/offers/${gone}`, { method: "DELETE", token: user.token });
    const ids = async (query: string) =>
      (await api(`/v1/me/offers${query}`, { token: user.token })).body.items.map((o: { id: string }) => o.id);
    expect(await ids("")).toEqual([open]);
    expect(await ids("?tab=closed")).toEqual([closed]);
    expect((await api("/v1/me/offers")).status).toBe(401);
    // Another user's list never holds this user's offers.
    expect(
      (await api("/v1/me/offers", { token: buyer.token })).body.items.map((o: { id: string }) => o.id),
    ).not.toContain(open);
  });
});
