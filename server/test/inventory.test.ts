import crypto from "node:crypto";
import { beforeAll, describe, expect, it } from "vitest";
import { sql } from "kysely";
import { withDb } from "./db";
import { api, signUp, type TestUser } from "./helpers";

// Venusaur V of Champion's Path: printed holo only, so `reverse` is not one of its variants.
const CARD = "swsh3.5-1";

let owner: TestUser;
let stranger: TestUser;

beforeAll(async () => {
  [owner, stranger] = await Promise.all([signUp(), signUp()]);
});

async function addCopy(user: TestUser, body: Record<string, unknown> = {}, key?: string) {
  return api("/v1/inventory/copies", {
    token: user.token,
    body: { itemId: CARD, variant: "holo", quantity: 1, ...body },
    headers: key ? { "idempotency-key": key } : {},
  });
}

describe("adding copies", () => {
  it("adds a lot with defaults from the item and the user", async () => {
    const res = await addCopy(owner, { quantity: 2, purchasePrice: 1500 });
    expect(res.status).toBe(201);
    expect(res.body.copy).toMatchObject({
      itemId: CARD,
      variant: "holo",
      quantity: 2,
      reservedQuantity: 0,
      language: "en",
      condition: "NM",
      purchaseCurrency: "PHP",
    });
    expect(res.body.eventId).toBeTruthy();
  });

  it.each([
    [{ variant: "reverse" }, 400, "validation_failed"],
    [{ itemId: "no-such-card" }, 404, "not_found"],
    [{ quantity: 0 }, 400, "validation_failed"],
    [{ condition: "MINT" }, 400, "validation_failed"],
    [{ colour: "red" }, 400, "validation_failed"],
    [{ grade: 9 }, 400, "validation_failed"],
    [{ certNumber: "12345678" }, 400, "validation_failed"],
    [{ grader: "PSA", grade: 9, certNumber: "12 34;" }, 400, "validation_failed"],
    [{ grader: "PSA", grade: 9, certNumber: "1".repeat(31) }, 400, "validation_failed"],
    [{ grader: "PSA", grade: 9.25 }, 400, "validation_failed"],
    [{ acquiredAt: "2999-01-01" }, 400, "validation_failed"],
    [{ note: "x".repeat(501) }, 400, "validation_failed"],
  ])("refuses %o", async (body, status, code) => {
    const res = await addCopy(owner, body);
    expect(res.status).toBe(status);
    expect(res.body.error.code).toBe(code);
  });

  it("keeps every field of a copy, and edits and clears each", async () => {
    const full = {
      variant: "holo",
      language: "ja",
      condition: "LP",
      quantity: 2,
      purchasePrice: 1250.5,
      purchaseCurrency: "EUR",
      acquiredAt: "2021-03-14",
      acquiredHow: "purchase",
      grader: "BGS",
      grade: 9.5,
      certNumber: "0012345678",
      note: "  from the Manila show ",
    };
    const added = await addCopy(owner, full);
    expect(added.status).toBe(201);
    const { quantity, ...fields } = full;
    expect(added.body.copy).toMatchObject({ ...fields, quantity, graded: true, note: "from the Manila show" });
    const id = added.body.copy.id;
    // The card's tile knows that its two copies are graded.
    const cards = await api(`/v1/inventory/cards?item=${CARD}`, { token: owner.token });
    expect(cards.body.items[0].gradedQuantity).toBeGreaterThanOrEqual(2);
    const edit = (body: Record<string, unknown>) =>
      api(`/v1/inventory/copies/${id}`, { method: "PATCH", token: owner.token, body });
    const regraded = await edit({ grader: "PSA", grade: 10, certNumber: "87654321", acquiredAt: null, note: null });
    expect(regraded.body.copy).toMatchObject({ grader: "PSA", grade: 10, certNumber: "87654321", acquiredAt: null });
    // A grade sent to a copy that keeps its grader is fine; one without a grader is refused and changes nothing.
    expect((await edit({ grader: null, grade: 8 })).body.error.code).toBe("validation_failed");
    const lots = await api(`/v1/inventory/items/${CARD}/lots`, { token: owner.token });
    expect(lots.body.items.find((c: { id: string }) => c.id === id)).toMatchObject({ grader: "PSA", grade: 10 });
    const raw = await edit({ grader: null });
    expect(raw.body.copy).toMatchObject({ grader: null, grade: null, certNumber: null, graded: false });
  });

  it("applies a replayed add once and answers the same", async () => {
    const key = crypto.randomUUID();
    const body = { itemId: "base1-58", variant: (await api("/v1/catalog/items/base1-58")).body.variants[0] };
    const first = await addCopy(owner, body, key);
    const replay = await addCopy(owner, body, key);
    expect(first.status).toBe(201);
    expect(replay.status).toBe(201);
    expect(replay.body).toEqual(first.body);
    expect(replay.headers.get("idempotent-replayed")).toBe("true");
    const lots = await api("/v1/inventory/items/base1-58/lots", { token: owner.token });
    expect(lots.body.items).toHaveLength(1);
    // The same key from another user is another user's operation.
    expect((await addCopy(stranger, body, key)).headers.get("idempotent-replayed")).toBeNull();
    const reused = await addCopy(owner, { ...body, quantity: 3 }, key);
    expect(reused.status).toBe(409);
    expect(reused.body.error.code).toBe("conflict");
  });
});

describe("replays with the body written differently", () => {
  it("replays the same body with its keys in another order", async () => {
    const key = crypto.randomUUID();
    const first = await api("/v1/inventory/copies", {
      token: owner.token,
      body: '{"itemId":"swsh3.5-1","variant":"holo","quantity":1,"grader":"PSA","grade":9}',
      headers: { "idempotency-key": key },
    });
    expect(first.status).toBe(201);
    const replay = await api("/v1/inventory/copies", {
      token: owner.token,
      body: '{ "grade": 9, "grader": "PSA", "quantity": 1, "variant": "holo", "itemId": "swsh3.5-1" }',
      headers: { "idempotency-key": key },
    });
    expect(replay.status).toBe(201);
    expect(replay.headers.get("idempotent-replayed")).toBe("true");
    expect(replay.body).toEqual(first.body);
  });
});

describe("concurrent replays", () => {
  it("applies simultaneous requests with one key once", async () => {
    const user = await signUp();
    const key = crypto.randomUUID();
    const answers = await Promise.all(Array.from({ length: 5 }, () => addCopy(user, {}, key)));
    expect(answers.map((a) => a.status)).toEqual([201, 201, 201, 201, 201]);
    expect(new Set(answers.map((a) => a.body.copy.id)).size).toBe(1);
    expect((await api(`/v1/inventory/items/${CARD}/lots`, { token: user.token })).body.quantity).toBe(1);
  });
});

describe("changing copies", () => {
  it("adjusts idempotently, refuses going below zero and removes an emptied lot", async () => {
    const { body } = await addCopy(owner, { quantity: 2 });
    const id = body.copy.id;
    const key = crypto.randomUUID();
    const down = await api(`/v1/inventory/copies/${id}/adjust`, {
      token: owner.token,
      body: { delta: -1 },
      headers: { "idempotency-key": key },
    });
    const again = await api(`/v1/inventory/copies/${id}/adjust`, {
      token: owner.token,
      body: { delta: -1 },
      headers: { "idempotency-key": key },
    });
    expect(down.body.copy.quantity).toBe(1);
    expect(again.body).toEqual(down.body);
    expect((await api(`/v1/inventory/copies/${id}/adjust`, { token: owner.token, body: { delta: -2 } })).status).toBe(
      409,
    );
    const gone = await api(`/v1/inventory/copies/${id}/adjust`, { token: owner.token, body: { delta: -1 } });
    expect(gone.body).toMatchObject({ copy: null, deleted: true });
    expect((await api(`/v1/inventory/copies/${id}/adjust`, { token: owner.token, body: { delta: 1 } })).status).toBe(
      404,
    );
  });

  it("hides every copy from other users behind not_found", async () => {
    const { body } = await addCopy(owner);
    const id = body.copy.id;
    const attempts = [
      api(`/v1/inventory/copies/${id}`, { method: "PATCH", token: stranger.token, body: { note: "mine now" } }),
      api(`/v1/inventory/copies/${id}`, { method: "DELETE", token: stranger.token }),
      api(`/v1/inventory/copies/${id}/adjust`, { token: stranger.token, body: { delta: 1 } }),
      api(`/v1/inventory/copies/${id}/move`, { token: stranger.token, body: { binderId: "b1" } }),
      api(`/v1/inventory/copies/${id}/dispose`, { token: stranger.token, body: { kind: "sold" } }),
      api(`/v1/inventory/copies/${id}/trade`, { method: "PUT", token: stranger.token, body: { forTrade: true } }),
      api("/v1/inventory/bulk/delete", { token: stranger.token, body: { ids: [id] } }),
      api(`/v1/inventory/undo/${body.eventId}`, { method: "POST", token: stranger.token, body: {} }),
    ];
    for (const res of await Promise.all(attempts)) {
      expect(res.status).toBe(404);
      expect(res.body.error.code).toBe("not_found");
    }
    const theirs = await api(`/v1/inventory/items/${CARD}/lots`, { token: stranger.token });
    expect(theirs.body.items.map((c: { id: string }) => c.id)).not.toContain(id);
    expect(
      (await api(`/v1/inventory/copies/${id}`, { method: "PATCH", token: owner.token, body: { note: "still mine" } }))
        .body.copy.note,
    ).toBe("still mine");
  });

  it("splits a lot when moving part of it and keeps trade flags within the quantity", async () => {
    const { body } = await addCopy(owner, { quantity: 3 });
    const id = body.copy.id;
    await api(`/v1/inventory/copies/${id}/trade`, { method: "PUT", token: owner.token, body: { forTrade: true } });
    // A copy moves only into a binder its owner has.
    const binderA = (await api("/v1/binders", { token: owner.token, body: { name: "Binder A" } })).body.id;
    const moved = await api(`/v1/inventory/copies/${id}/move`, {
      token: owner.token,
      body: { binderId: binderA, quantity: 1 },
    });
    expect(moved.body.copy).toMatchObject({ quantity: 2, tradeQuantity: 2, binderId: null });
    expect(moved.body.moved).toMatchObject({ quantity: 1, tradeQuantity: 1, binderId: binderA });
    const tooMany = await api(`/v1/inventory/copies/${id}/trade`, {
      method: "PUT",
      token: owner.token,
      body: { forTrade: true, quantity: 5 },
    });
    expect(tooMany.status).toBe(409);
  });

  it("reserves copies for a pending disposal until it completes", async () => {
    const { body } = await addCopy(owner, { quantity: 2 });
    const id = body.copy.id;
    const pending = await api(`/v1/inventory/copies/${id}/dispose`, {
      token: owner.token,
      body: { kind: "sold", quantity: 1, price: 2000, pending: true },
    });
    expect(pending.status).toBe(201);
    expect(pending.body.copy).toMatchObject({ quantity: 2, reservedQuantity: 1 });
    expect(
      (await api(`/v1/inventory/copies/${id}/dispose`, { token: owner.token, body: { kind: "sold", quantity: 2 } }))
        .status,
    ).toBe(409);
    expect((await api(`/v1/inventory/copies/${id}`, { method: "DELETE", token: owner.token })).status).toBe(409);
    const done = await api(`/v1/inventory/disposals/${pending.body.disposal.id}/complete`, {
      token: owner.token,
      body: {},
    });
    expect(done.body.status).toBe("completed");
    const lots = await api(`/v1/inventory/items/${CARD}/lots`, { token: owner.token });
    expect(lots.body.items.find((c: { id: string }) => c.id === id)).toMatchObject({
      quantity: 1,
      reservedQuantity: 0,
    });
  });
});

describe("bulk actions and undo", () => {
  it("changes all or nothing, and undoes a batch", async () => {
    const user = await signUp();
    const a = (await addCopy(user)).body.copy.id;
    const b = (await addCopy(user, { quantity: 2 })).body.copy.id;
    const partial = await api("/v1/inventory/bulk/trade", {
      token: user.token,
      body: { ids: [a, b, crypto.randomUUID()], forTrade: true },
    });
    expect(partial.status).toBe(404);
    expect(partial.body.error.details.missing).toHaveLength(1);
    const facetsBefore = await api("/v1/inventory/facets", { token: user.token });
    expect(facetsBefore.body.totals).toMatchObject({ copies: 3, items: 1, forTrade: 0 });

    const deleted = await api("/v1/inventory/bulk/delete", { token: user.token, body: { ids: [a, b] } });
    expect(deleted.body.count).toBe(2);
    expect((await api("/v1/inventory/copies", { token: user.token })).body.items).toHaveLength(0);
    const undone = await api("/v1/inventory/bulk/undo", { token: user.token, body: { batchId: deleted.body.batchId } });
    expect(undone.body.undone).toBe(2);
    const cards = await api("/v1/inventory/cards", { token: user.token });
    expect(cards.body.items).toEqual([
      expect.objectContaining({ quantity: 3, lots: 2, item: expect.objectContaining({ id: CARD }) }),
    ]);
    expect(
      (await api("/v1/inventory/bulk/undo", { token: user.token, body: { batchId: deleted.body.batchId } })).status,
    ).toBe(404);
  });

  it("refuses to undo a change that a later change built on", async () => {
    const user = await signUp();
    const added = await addCopy(user);
    const id = added.body.copy.id;
    const edit = await api(`/v1/inventory/copies/${id}`, {
      method: "PATCH",
      token: user.token,
      body: { condition: "LP" },
    });
    await api(`/v1/inventory/copies/${id}`, { method: "PATCH", token: user.token, body: { note: "later" } });
    const undo = await api(`/v1/inventory/undo/${edit.body.eventId}`, { method: "POST", token: user.token, body: {} });
    expect(undo.status).toBe(409);
    const lots = await api(`/v1/inventory/items/${CARD}/lots`, { token: user.token });
    expect(lots.body.items[0]).toMatchObject({ condition: "LP", note: "later" });
  });

  it("pages copies with a cursor", async () => {
    const user = await signUp();
    for (let i = 0; i < 3; i++) await addCopy(user);
    const first = await api("/v1/inventory/copies?limit=2", { token: user.token });
    expect(first.body.items).toHaveLength(2);
    const second = await api(`/v1/inventory/copies?limit=2&cursor=${first.body.nextCursor}`, { token: user.token });
    expect(second.body.items).toHaveLength(1);
    expect(second.body.nextCursor).toBeNull();
    expect((await api("/v1/inventory/copies?limit=101", { token: user.token })).body.error.code).toBe(
      "validation_failed",
    );
    expect((await api("/v1/inventory/copies?cursor=garbage", { token: user.token })).body.error.code).toBe(
      "validation_failed",
    );
  });
});

describe("value against cost", () => {
  it("values each lot by its printing, condition and grade, and sets what was paid against it", async () => {
    const collector = await signUp();
    const add = (body: Record<string, unknown>) =>
      api("/v1/inventory/copies", { token: collector.token, body: { itemId: "base1-4", quantity: 1, ...body } });
    const unlimited = { variant: "holo:unlimited" };
    await add({ ...unlimited, condition: "NM", purchasePrice: 50, purchaseCurrency: "USD" });
    await add({ ...unlimited, condition: "HP", quantity: 2 });
    await add({ ...unlimited, grader: "PSA", grade: 10, purchasePrice: 100, purchaseCurrency: "USD" });
    await add({ variant: "holo:shadowless:first-edition", condition: "NM" });

    const lots = await api("/v1/inventory/items/base1-4/lots", { token: collector.token });
    type Lot = { variant: string; condition: string; grader: string | null; quantity: number; valueUsd: number };
    const byKind = (pick: (l: Lot) => boolean) => (lots.body.items as Lot[]).find(pick)!.valueUsd;
    const nm = byKind((l) => l.variant === "holo:unlimited" && l.condition === "NM" && !l.grader);
    const hp = byKind((l) => l.condition === "HP");
    const psa = byKind((l) => l.grader === "PSA");
    const first = byKind((l) => l.variant === "holo:shadowless:first-edition");
    expect(psa).toBeGreaterThan(nm);
    expect(first).toBeGreaterThan(nm);
    // Two heavily played copies are worth less than two near-mint ones, but not nothing.
    expect(hp).toBeGreaterThan(0);
    expect(hp).toBeLessThan(2 * nm);

    const row = (await api("/v1/inventory/cards", { token: collector.token })).body.items[0];
    expect(row.valueUsd).toBeCloseTo(nm + hp + psa + first, 1);
    // Only the two lots with a price paid count towards the gain.
    expect(row.costUsd).toBe(150);
    expect(row.gainUsd).toBeCloseTo(nm + psa - 150, 1);
    const facets = (await api("/v1/inventory/facets", { token: collector.token })).body;
    expect(facets.totals).toMatchObject({ valueUsd: row.valueUsd, costUsd: 150, gainUsd: row.gainUsd });
  });

  it("shows every change in My cards and its facets at once, though their answers are kept", async () => {
    // A card no other test prices, so that changing its price here disturbs nobody.
    const card = "base1-10";
    const collector = await signUp();
    const add = (quantity: number) =>
      api("/v1/inventory/copies", {
        token: collector.token,
        body: { itemId: card, variant: "holo:unlimited", quantity },
      });
    const cards = async () => (await api("/v1/inventory/cards", { token: collector.token })).body.items;
    const facets = async () => (await api("/v1/inventory/facets", { token: collector.token })).body.totals;
    await add(1);
    expect(await cards()).toMatchObject([{ quantity: 1 }]);
    expect(await facets()).toMatchObject({ copies: 1 });
    const before = (await cards())[0].valueUsd as number;

    // A change to the collection shows on the next read.
    await add(2);
    expect(await cards()).toMatchObject([{ quantity: 3 }]);
    expect(await facets()).toMatchObject({ copies: 3 });

    // So does a price run, which records itself once its prices are written.
    await withDb(async (db) => {
      await db.updateTable("items").set({ usd: sql`usd * 2` }).where("id", "=", card).execute();
      await db
        .updateTable("sync_runs")
        .set({ last_success_at: new Date(Date.now() + 1000).toISOString() })
        .where("job", "=", "prices")
        .execute();
    });
    expect((await cards())[0].valueUsd).toBeCloseTo(2 * 3 * before, 1);
    expect((await facets()).valueUsd).toBeCloseTo(2 * 3 * before, 1);
    // Nobody else's reads see this user's kept answers.
    expect((await api("/v1/inventory/cards", { token: stranger.token })).body.items).not.toContainEqual(
      expect.objectContaining({ quantity: 3 }),
    );
  });
});
