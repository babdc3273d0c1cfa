import sharp from "sharp";
import { beforeAll, describe, expect, it } from "vitest";
import { SCAN_DAILY_LIMIT, type ScanResult } from "@quorvel/domain";
import { withDb } from "./db";
import { api, baseUrl, signUp, type TestUser } from "./helpers";
import { fixtures, renderFixture, skewedFixtures } from "./scan/fixtures";
import { CARD_ASPECT, CARD_MARGIN, locateCard } from "../src/modules/scan/locate";

let user: TestUser;
let other: TestUser;
let third: TestUser;

beforeAll(async () => {
  [user, other, third] = await Promise.all([signUp(), signUp(), signUp()]);
});

async function sendImages(token: string, images: Buffer[], field = "images") {
  const form = new FormData();
  for (const [i, bytes] of images.entries())
    form.append(field, new Blob([bytes], { type: "image/jpeg" }), `scan-${i}.jpg`);
  const res = await fetch(`${baseUrl()}/v1/scan/batch`, {
    method: "POST",
    headers: { authorization: `Bearer ${token}` },
    body: form,
  });
  // biome-ignore lint/suspicious/noExplicitAny: answers are read field by field, as in helpers.ts
  return { status: res.status, body: (await res.json()) as any };
}

describe("card recognition", () => {
  it("picks the right card from photos and is never confidently wrong", { timeout: 240_000 }, async () => {
    const set = fixtures();
    const images = await Promise.all(set.map(renderFixture));
    const results: ScanResult[] = [];
    for (let i = 0; i < images.length; i += 4) {
      const res = await sendImages(user.token, images.slice(i, i + 4));
      expect(res.status).toBe(200);
      results.push(...res.body.items);
    }
    const verdicts = set.map((fixture, i) => {
      const r = results[i]!;
      const picked = r.status === "ok" ? r.pick.itemId : null;
      return { id: fixture.itemId, expect: fixture.expect, match: r.status === "ok" ? r.match : r.status, picked };
    });
    // The rule that matters most: a confident answer is always the right card.
    for (const v of verdicts) if (v.match === "confident") expect(v.picked, JSON.stringify(v)).toBe(v.id);
    const right = verdicts.filter((v) => v.expect === "right");
    const found = right.filter((v) => v.picked === v.id && (v.match === "confident" || v.match === "card"));
    expect(found.length, JSON.stringify(verdicts)).toBeGreaterThanOrEqual(right.length - 1);
    // A recognised card comes with its printings and prices.
    const ok = results.find((r) => r.status === "ok");
    if (ok?.status !== "ok") throw new Error("no card recognised");
    expect(ok.results[0]).toMatchObject({ cardKey: ok.pick.cardKey, printings: expect.any(Array) });
    expect(ok.results[0]!.printings.some((p) => p.itemId === ok.pick.itemId)).toBe(true);
  });

  it("straightens a card seen at a slant to an upright card and reads it", { timeout: 120_000 }, async () => {
    const set = skewedFixtures();
    const images = await Promise.all(set.map(renderFixture));
    for (const image of images) {
      const located = await locateCard(image);
      expect(located.quadFound).toBe(true);
      // The card's own proportions inside its rim, not the foreshortened outline's.
      const { width = 0, height = 0 } = await sharp(located.image).metadata();
      const card = height / (1 + 2 * CARD_MARGIN);
      expect((width - (height - card)) / card).toBeCloseTo(CARD_ASPECT, 2);
    }
    const res = await sendImages(user.token, images);
    const verdicts = res.body.items.map((r: ScanResult, i: number) => ({
      want: set[i]!.itemId,
      got: r.status === "ok" ? [r.match, r.pick.itemId] : [r.status],
    }));
    expect(verdicts).toEqual(set.map((f) => ({ want: f.itemId, got: ["confident", f.itemId] })));
  });

  it("answers invalid_image for bytes that are no picture, without using the quota", async () => {
    const before = (await api("/v1/scan/quota", { token: other.token })).body;
    const res = await sendImages(other.token, [Buffer.from("not a jpeg at all"), Buffer.alloc(0)]);
    expect(res.status).toBe(200);
    expect(res.body.items).toEqual([
      { status: "error", reason: "invalid_image" },
      { status: "error", reason: "invalid_image" },
    ]);
    expect(res.body.quota.remaining).toBe(before.remaining);
  });

  it("answers limited once the daily quota is used up", async () => {
    const day = new Date().toISOString().slice(0, 10);
    await withDb((db) =>
      db
        .insertInto("scan_usage")
        .values({ user_id: third.id, day, used: SCAN_DAILY_LIMIT - 1 })
        .execute(),
    );
    const res = await sendImages(third.token, [Buffer.from("x"), Buffer.from("y")]);
    expect(res.body.items.map((r: { status: string }) => r.status)).toEqual(["error", "limited"]);
    expect(res.body.quota).toMatchObject({ limit: SCAN_DAILY_LIMIT, remaining: 1 });
  });

  it.each([
    ["a JSON body", () => api("/v1/scan/batch", { token: user.token, body: { images: [] } }), 400],
    ["no image", () => sendImages(user.token, [Buffer.from("x")], "photo"), 400],
    [
      "too many images",
      () =>
        sendImages(
          user.token,
          Array.from({ length: 9 }, () => Buffer.from("x")),
        ),
      413,
    ],
    ["no session", () => api("/v1/scan/quota"), 401],
  ])("refuses %s", async (_, send, status) => {
    expect((await send()).status).toBe(status);
  });
});

describe("scan sessions", () => {
  const CARD = "swsh3.5-1";
  const session = (sessionId: string, items: unknown[]) =>
    api("/v1/scan/sessions", { token: other.token, body: { sessionId, target: { type: "bulk" }, items } });
  const copiesOf = async () =>
    (await api(`/v1/inventory/copies?item=${CARD}`, { token: other.token })).body.items as Array<{
      quantity: number;
      purchasePrice: number | null;
    }>;

  it("adds the tray in one batch, once, and one undo takes it back", async () => {
    const sessionId = crypto.randomUUID();
    const items = [
      {
        itemId: CARD,
        quantity: 3,
        condition: "LP",
        prices: [
          { amount: 33.34, currency: "USD" },
          { amount: 33.33, currency: "USD" },
          { amount: 33.33, currency: "USD" },
        ],
      },
    ];
    const first = await session(sessionId, items);
    expect(first.status).toBe(201);
    expect(first.body).toMatchObject({ added: 3, target: { type: "bulk" } });
    const lots = await copiesOf();
    expect(lots.map((c) => [c.quantity, c.purchasePrice]).sort()).toEqual([
      [1, 33.34],
      [2, 33.33],
    ]);
    // A retry of the same tray adds nothing more.
    const again = await session(sessionId, items);
    expect(again.body.batchId).toBe(first.body.batchId);
    expect((await copiesOf()).reduce((n, c) => n + c.quantity, 0)).toBe(3);

    const undo = await api("/v1/inventory/bulk/undo", { token: other.token, body: { batchId: first.body.batchId } });
    expect(undo.status).toBe(200);
    expect(await copiesOf()).toEqual([]);
  });

  it("adds nothing when one item is unknown", async () => {
    const res = await session(crypto.randomUUID(), [
      { itemId: CARD, quantity: 1, condition: "NM" },
      { itemId: "no-such-card", quantity: 1, condition: "NM" },
    ]);
    expect(res.status).toBe(404);
    expect(await copiesOf()).toEqual([]);
  });

  it.each([
    [{ itemId: CARD, quantity: 2, condition: "NM", prices: [{ amount: 1, currency: "USD" }] }],
    [{ itemId: CARD, quantity: 1000, condition: "NM" }],
    [{ itemId: CARD, quantity: 1, condition: "XX" }],
  ])("refuses a malformed tray item %#", async (item) => {
    expect((await session(crypto.randomUUID(), [item])).status).toBe(400);
  });
});

describe("scan session targets", () => {
  const add = (owner: TestUser, target: unknown, itemId: string, extra: Record<string, unknown> = {}) =>
    api("/v1/scan/sessions", {
      token: owner.token,
      body: { sessionId: crypto.randomUUID(), target, items: [{ itemId, quantity: 1, condition: "NM" }], ...extra },
    });
  const lotsOf = async (owner: TestUser, itemId: string) =>
    (await api(`/v1/inventory/copies?item=${itemId}`, { token: owner.token })).body.items as Array<{
      id: string;
      binderId: string | null;
    }>;
  const binder = async (owner: TestUser, body: Record<string, unknown>) =>
    (await api("/v1/binders", { token: owner.token, body: { name: "Scanned", ...body } })).body.id as string;

  it("files scanned cards like any added copy: auto-assigned, or into the chosen binder", async () => {
    const owner = await signUp();
    const fossil = await binder(owner, { rule: { setIds: ["base3"] }, autoAssign: true });
    await api(`/v1/binders/${fossil}/slots/fill`, { token: owner.token, body: { source: "rule" } });
    const chosen = await binder(owner, {});

    expect((await add(owner, { type: "bulk" }, "base3-1")).status).toBe(201);
    const [assigned] = await lotsOf(owner, "base3-1");
    expect(assigned!.binderId).toBe(fossil);
    // It also takes the pocket planned for it, as a copy added by hand does.
    const pages = (await api(`/v1/binders/${fossil}/pages`, { token: owner.token })).body.pages;
    const pockets = pages.flatMap((p: { slots: Array<{ itemId: string; copy: { id: string } | null }> }) => p.slots);
    expect(pockets.find((s: { itemId: string }) => s.itemId === "base3-1").copy?.id).toBe(assigned!.id);

    const toBinder = await add(owner, { type: "binder", binderId: chosen }, "base1-4");
    expect(toBinder.body.target).toEqual({ type: "binder", binderId: chosen });
    expect((await lotsOf(owner, "base1-4")).map((c) => c.binderId)).toEqual([chosen]);
  });

  it("puts cards meant for a binder that is gone or someone else's into the bulk", async () => {
    const owner = await signUp();
    const stranger = await signUp();
    const theirs = await binder(stranger, {});
    await binder(owner, {});
    const bulk = (await api("/v1/binders", { token: owner.token })).body.items.find(
      (b: { isBulk: boolean }) => b.isBulk,
    );
    for (const binderId of [theirs, "made-up-binder"]) {
      const res = await add(owner, { type: "binder", binderId }, "base1-5");
      expect(res.status).toBe(201);
      expect(res.body.target).toEqual({ type: "bulk" });
    }
    expect((await lotsOf(owner, "base1-5")).map((c) => c.binderId)).toEqual([bulk.id, bulk.id]);
    const theirPages = (await api(`/v1/binders/${theirs}/pages`, { token: stranger.token })).body.pages;
    expect(theirPages.flatMap((p: { slots: unknown[] }) => p.slots)).toEqual([]);
  });

  it("puts cards meant for a collection there when they fit it, and a stranger's collection means the bulk", async () => {
    const owner = await signUp();
    const collection = async (user: TestUser, name: string, rules: unknown[]) =>
      (await api("/v1/collections", { token: user.token, body: { name, rules } })).body.id as string;
    const pikachu = await collection(owner, "Pikachu", [{ dexIds: [25] }]);
    await collection(owner, "Base", [{ setIds: ["base1"] }]);
    const res = await add(owner, { type: "collection", collectionId: pikachu }, "base1-58");
    expect(res.body.target).toEqual({ type: "collection", collectionId: pikachu });
    // Both collections want Base Set Pikachu; the scanner's choice settles it.
    const picks = (await api(`/v1/collections/${pikachu}/picks`, { token: owner.token })).body.items;
    expect(picks.map((p: { assignedTo: string | null }) => p.assignedTo)).toEqual([pikachu]);

    const stranger = await signUp();
    const theirs = await collection(stranger, "Theirs", [{ setIds: ["base1"] }]);
    const refused = await add(owner, { type: "collection", collectionId: theirs }, "base1-58");
    expect(refused.body.target).toEqual({ type: "bulk" });
    expect((await api(`/v1/collections/${theirs}/picks`, { token: stranger.token })).body.items).toEqual([]);
  });

  it.each([
    [
      "an unknown currency",
      { items: [{ itemId: "base1-5", quantity: 1, condition: "NM", unitCost: { amount: 1, currency: "XYZ" } }] },
    ],
    ["a purchase date in the future", { acquiredAt: "2999-01-01" }],
  ])("refuses %s and adds nothing", async (_case, extra) => {
    const owner = await signUp();
    const res = await add(owner, { type: "bulk" }, "base1-5", extra);
    expect(res.status).toBe(400);
    expect(await lotsOf(owner, "base1-5")).toEqual([]);
  });
});

describe("barcodes", () => {
  let product: { id: string; barcode: string };
  let otherProduct: string;

  beforeAll(async () => {
    const rows = await withDb((db) =>
      db.selectFrom("items").select(["id", "barcode"]).where("kind", "=", "sealed").orderBy("id").limit(2).execute(),
    );
    product = { id: rows[0]!.id, barcode: rows[0]!.barcode! };
    otherProduct = rows[1]!.id;
  });

  it("finds a catalogue product by its code in every printed form", async () => {
    // The catalogue's codes start with 0: the scanner reads them as 12-digit UPC-A codes.
    expect(product.barcode).toMatch(/^0\d{12}$/);
    const upc = product.barcode.slice(1);
    for (const code of [product.barcode, upc, `${upc.slice(0, 6)} ${upc.slice(6)}`]) {
      const res = await api(`/v1/barcodes/lookup?code=${encodeURIComponent(code)}`, { token: user.token });
      expect(res.status).toBe(200);
      expect(res.body).toMatchObject({ code: upc, format: "UPC-A" });
      expect(res.body.matches[0]).toMatchObject({ itemId: product.id, status: "catalog" });
    }
  });

  it("refuses a code with a wrong check digit", async () => {
    const wrong = product.barcode.slice(0, 12) + ((Number(product.barcode[12]) + 1) % 10);
    const res = await api(`/v1/barcodes/lookup?code=${wrong}`, { token: user.token });
    expect(res.status).toBe(400);
    expect(res.body.error.code).toBe("invalid_barcode");
  });

  it("learns a code from users: pending until two others confirm it", async () => {
    const code = "4006381333931"; // a valid EAN-13 no catalogue product carries
    const taught = await api("/v1/barcodes", { token: user.token, body: { code, itemId: otherProduct } });
    expect(taught.status).toBe(201);
    expect(taught.body.status).toBe("pending");
    const look = await api(`/v1/barcodes/lookup?code=${code}`, { token: user.token });
    expect(look.body.matches).toMatchObject([{ itemId: otherProduct, status: "pending", mine: true }]);

    const own = await api(`/v1/barcodes/${taught.body.id}/confirm`, { token: user.token, method: "POST" });
    expect(own.status).toBe(403);
    const once = await api(`/v1/barcodes/${taught.body.id}/confirm`, { token: other.token, method: "POST" });
    expect(once.body).toMatchObject({ status: "pending", confirmations: 1 });
    // Confirming twice counts once.
    await api(`/v1/barcodes/${taught.body.id}/confirm`, { token: other.token, method: "POST" });
    const twice = await api(`/v1/barcodes/${taught.body.id}/confirm`, { token: third.token, method: "POST" });
    expect(twice.body).toMatchObject({ status: "confirmed", confirmations: 2 });
  });

  it.each([
    ["a card", () => ({ code: "4006381333948", itemId: "swsh3.5-1" }), 400],
    ["an unknown item", () => ({ code: "4006381333948", itemId: "no-such-item" }), 404],
    ["the catalogue's own code", () => ({ code: product.barcode, itemId: product.id }), 409],
    ["a bad code", () => ({ code: "12345", itemId: product.id }), 400],
  ])("refuses to teach %s", async (_, body, status) => {
    expect((await api("/v1/barcodes", { token: user.token, body: body() })).status).toBe(status);
  });
});
