import { beforeAll, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { withDb } from "./db";
import { seeded } from "./route-table";
import { runAppendSync } from "../src/modules/binders/sync";

// Binders and pocket planning: fill, moves, layout changes, re-plan and sort-in, placing
// copies, auto-assign, the nightly append run and the public trade binder.

type Slot = {
  id: string;
  position: number;
  page: number;
  itemId: string;
  variant: string;
  copy: { id: string } | null;
};

async function makeBinder(user: TestUser, body: Record<string, unknown> = {}) {
  const res = await api("/v1/binders", { token: user.token, body: { name: "Test binder", ...body } });
  expect(res.status, JSON.stringify(res.body)).toBe(201);
  return res.body.id as string;
}
const fill = (user: TestUser, id: string, body: Record<string, unknown>) =>
  api(`/v1/binders/${id}/slots/fill`, { token: user.token, body });
async function slots(user: TestUser, id: string): Promise<Slot[]> {
  const res = await api(`/v1/binders/${id}/pages`, { token: user.token });
  expect(res.status).toBe(200);
  return res.body.pages.flatMap((p: { slots: Slot[] }) => p.slots);
}
/** Adds a copy in the item's first variant, the one a fill plans by default. */
async function addCopy(user: TestUser, body: Record<string, unknown>) {
  const item = await api(`/v1/catalog/items/${body.itemId}`);
  return api("/v1/inventory/copies", {
    token: user.token,
    body: { variant: item.body.variants[0], quantity: 1, ...body },
  });
}

let user: TestUser;
beforeAll(async () => {
  user = await signUp();
});

describe("binders", () => {
  it("fills from a set, skips what is planned and what does not fit", async () => {
    const id = await makeBinder(user);
    const first = await fill(user, id, { source: "set", id: "base1" });
    expect(first.body).toEqual({ added: 102, skippedPlanned: 0, skippedNoSpace: 0 });
    expect((await fill(user, id, { source: "set", id: "base1" })).body).toEqual({
      added: 0,
      skippedPlanned: 102,
      skippedNoSpace: 0,
    });
    const planned = await slots(user, id);
    expect(planned.map((s) => s.position)).toEqual([...Array(102).keys()]);
    expect(planned[0].itemId).toBe("base1-1");
    expect(planned[9].page).toBe(1);
    // A range of pages holds only its pockets, but tells the whole binder's extent.
    const range = await api(`/v1/binders/${id}/pages?from=2&to=3`, { token: user.token });
    expect(range.body).toMatchObject({ usedPages: 12, planned: 102 });
    expect(range.body.pages.map((p: { index: number }) => p.index)).toEqual([2, 3]);
    expect(range.body.pages[0].slots[0].position).toBe(18);

    // A fixed binder of two 2×2 pages takes 8 cards.
    const small = await makeBinder(user, { pageRows: 2, pageCols: 2, pageCount: 2 });
    expect((await fill(user, small, { source: "set", id: "base2" })).body).toEqual({
      added: 8,
      skippedPlanned: 0,
      skippedNoSpace: 56,
    });
    expect((await fill(user, small, { source: "set", id: "nope" })).status).toBe(404);

    const list = await api("/v1/binders", { token: user.token });
    const mine = list.body.items.find((b: { id: string }) => b.id === id);
    expect(mine).toMatchObject({ planned: 102, owned: 0, usedPages: 12 });
    expect(mine.cover.id).toBe("base1-1");
    expect(list.body.items.filter((b: { isBulk: boolean }) => b.isBulk)).toHaveLength(1);
  });

  it("previews a fill without planning anything, and plans the reviewed cards where the preview showed them", async () => {
    const id = await makeBinder(user, { rule: { setIds: ["base1"] }, ruleSync: "manual" });
    const preview = await fill(user, id, { source: "rule", dryRun: true });
    expect(preview.status).toBe(200);
    expect(preview.body).toMatchObject({ added: 102, skippedPlanned: 0, skippedNoSpace: 0 });
    expect(preview.body.placements).toHaveLength(102);
    expect(preview.body.placements[0]).toMatchObject({ itemId: "base1-1", position: 0, item: { id: "base1-1" } });
    expect(await slots(user, id)).toEqual([]);

    const kept = preview.body.placements.slice(0, 3).map((p: Slot) => ({ itemId: p.itemId, variant: p.variant }));
    const applied = await fill(user, id, { source: "rule", only: kept });
    expect(applied.body).toEqual({ added: 3, skippedPlanned: 0, skippedNoSpace: 0 });
    const planned = await slots(user, id);
    expect(planned.map((s) => [s.itemId, s.position])).toEqual(
      preview.body.placements.slice(0, 3).map((p: Slot) => [p.itemId, p.position]),
    );

    const rest = await fill(user, id, { source: "rule", dryRun: true });
    expect(rest.body).toMatchObject({ added: 99, skippedPlanned: 3 });
    expect(rest.body.placements[0].position).toBe(3);
    // A section must say which cards it takes, and a binder has at most 24 sections.
    const section = (filter: Record<string, unknown>) => ({ name: "S", filter, start: { kind: "continue" }, sort: [] });
    for (const ruleSections of [
      [section({})],
      [section({ setIds: [] })],
      Array.from({ length: 25 }, () => section({ setIds: ["base1"] })),
    ]) {
      const refused = await api(`/v1/binders/${id}`, { token: user.token, method: "PATCH", body: { ruleSections } });
      expect(refused.status, JSON.stringify(ruleSections).slice(0, 80)).toBe(400);
    }
    // Someone else's binder is neither previewed nor filled.
    const other = await signUp();
    expect((await fill(other, id, { source: "rule", dryRun: true })).status).toBe(404);
  });

  it("refuses a layout that would push planned cards out, and slab sizes a slab binder cannot take", async () => {
    const id = await makeBinder(user, { pageCount: 40 });
    const filled = await fill(user, id, { source: "series", id: "base" });
    expect(filled.body.added).toBe(360);
    expect(filled.body.skippedNoSpace).toBeGreaterThan(0);
    const layout = {
      pageRows: 2,
      pageCols: 2,
      pageCount: 40,
      sideBySide: true,
      singleFirstPage: false,
      singleLastPage: false,
    };
    const refused = await api(`/v1/binders/${id}/layout`, { method: "PUT", token: user.token, body: layout });
    expect(refused.status).toBe(409);
    expect(refused.body.error.code).toBe("slot_out_of_range");
    const grown = await api(`/v1/binders/${id}/layout`, {
      method: "PUT",
      token: user.token,
      body: { ...layout, pageRows: 4, pageCols: 4 },
    });
    expect(grown.status).toBe(200);
    expect((await slots(user, id)).at(-1)?.page).toBe(22);

    const slab = await makeBinder(user, { kind: "slab" });
    const wrong = await api(`/v1/binders/${slab}/layout`, {
      method: "PUT",
      token: user.token,
      body: { ...layout, pageRows: 3, pageCols: 3 },
    });
    expect(wrong.status).toBe(400);
    expect(
      (await api("/v1/binders", { token: user.token, body: { name: "S", kind: "slab", pageRows: 4 } })).status,
    ).toBe(400);
  });

  it("moves pockets together, and refuses a taken pocket or one past the end", async () => {
    const id = await makeBinder(user, { pageCount: 2 });
    await fill(user, id, { source: "set", id: "base3" });
    const [a, b, c] = await slots(user, id);
    const swap = await api(`/v1/binders/${id}/slots/move`, {
      token: user.token,
      body: {
        moves: [
          { slotId: a.id, position: 1 },
          { slotId: b.id, position: 0 },
        ],
      },
    });
    expect(swap.body).toEqual({ moved: 2 });
    const after = await slots(user, id);
    expect(after.slice(0, 2).map((s) => s.id)).toEqual([b.id, a.id]);

    const taken = await api(`/v1/binders/${id}/slots/move`, {
      token: user.token,
      body: { moves: [{ slotId: a.id, position: c.position }] },
    });
    expect(taken.status).toBe(409);
    expect(taken.body.error.code).toBe("slot_occupied");
    const past = await api(`/v1/binders/${id}/slots/move`, {
      token: user.token,
      body: { moves: [{ slotId: a.id, position: 18 }] },
    });
    expect(past.body.error.code).toBe("slot_out_of_range");
    expect((await slots(user, id)).map((s) => s.id)).toEqual(after.map((s) => s.id));
  });

  it("re-plans exactly as its dry run said, on random layouts and rules", async () => {
    const rng = seeded(5);
    const pick = <T>(list: readonly T[]) => list[Math.floor(rng() * list.length)];
    const keys = ["dex", "name", "release", "set", "number", "rarity", "printing", "price"];
    for (let round = 0; round < 6; round++) {
      const rows = 1 + Math.floor(rng() * 4);
      const cols = 1 + Math.floor(rng() * 4);
      const sort = keys.filter(() => rng() < 0.3).map((key) => ({ key, dir: pick(["asc", "desc"]) }));
      const sections =
        rng() < 0.5
          ? [
              {
                name: "Fossil",
                filter: { setIds: ["base3"] },
                start: { kind: pick(["continue", "next_page", "next_spread"]) },
                sort: [],
              },
              { name: "Jungle", filter: { setIds: ["base2"] }, start: { kind: "page", page: 12 }, sort },
            ]
          : [];
      const id = await makeBinder(user, {
        pageRows: rows,
        pageCols: cols,
        singleFirstPage: rng() < 0.5,
        rule: { setIds: ["base2", "base3"] },
        ruleSortKeys: sort,
        ruleSections: sections,
        ruleBreak: pick(["none", "set", "series"]),
      });
      await fill(user, id, { source: "set", id: "base3", variants: "all" });
      await fill(user, id, { source: "set", id: "base2", startPosition: 200 });
      // Scramble a few pockets so that the re-plan has work to do.
      const planned = await slots(user, id);
      const moves = planned.slice(0, 5).map((s, i) => ({ slotId: s.id, position: 400 + i * 3 }));
      await api(`/v1/binders/${id}/slots/move`, { token: user.token, body: { moves } });

      const preview = await api(`/v1/binders/${id}/replan`, { token: user.token, body: { dryRun: true } });
      expect(await slots(user, id)).toEqual(await slots(user, id));
      const before = new Map((await slots(user, id)).map((s) => [s.id, s.position]));
      const applied = await api(`/v1/binders/${id}/replan`, { token: user.token, body: { dryRun: false } });
      expect(applied.body.moves).toEqual(preview.body.moves);
      const expected = new Map(before);
      for (const m of preview.body.moves) expected.set(m.slotId, m.to);
      const now = await slots(user, id);
      expect(new Map(now.map((s) => [s.id, s.position]))).toEqual(expected);
      expect(new Set(now.map((s) => s.position)).size).toBe(now.length);
      // A second re-plan finds nothing left to move.
      expect((await api(`/v1/binders/${id}/replan`, { token: user.token, body: { dryRun: true } })).body.moves).toEqual(
        [],
      );
    }
  });

  it("sorts loose copies into their pockets, and places a chosen copy within its lot's size", async () => {
    const owner = await signUp();
    const id = await makeBinder(owner);
    await fill(owner, id, { source: "set", id: "base1" });
    const lot = (await addCopy(owner, { itemId: "base1-2", quantity: 2 })).body.copy;
    const other = (await addCopy(owner, { itemId: "base1-3" })).body.copy;
    // The user has binders, and none takes new cards: the copies wait in Bulk.
    const bulk = (await api("/v1/binders", { token: owner.token })).body.items.find(
      (b: { isBulk: boolean }) => b.isBulk,
    );
    expect(lot.binderId).toBe(bulk.id);

    const preview = await api(`/v1/binders/${id}/sort-in`, {
      token: owner.token,
      body: { dryRun: true, bulkOnly: true },
    });
    expect(preview.body.placements.map((p: { itemId: string }) => p.itemId)).toEqual(["base1-2", "base1-3"]);
    expect((await slots(owner, id)).filter((s) => s.copy)).toEqual([]);
    const applied = await api(`/v1/binders/${id}/sort-in`, { token: owner.token, body: { dryRun: false } });
    expect(applied.body.placements).toEqual(preview.body.placements);
    const placed = (await slots(owner, id)).filter((s) => s.copy);
    expect(placed.map((s) => s.copy?.id)).toEqual([lot.id, other.id]);

    // Plan base1-2 a second time: the lot's second unit may go there, a third may not.
    const extra = await api(`/v1/binders/${id}/slots`, {
      token: owner.token,
      body: { itemId: "base1-2", variant: lot.variant },
    });
    expect(extra.status).toBe(201);
    const again = await api(`/v1/binders/${id}/slots`, {
      token: owner.token,
      body: { itemId: "base1-2", variant: lot.variant },
    });
    const choices = await api(`/v1/binders/${id}/slots/${extra.body.id}/copies`, { token: owner.token });
    expect(choices.body.items).toMatchObject([{ copy: { id: lot.id }, placedHere: 1, available: true }]);
    const put = (slotId: string, copyId: string | null) =>
      api(`/v1/binders/${id}/slots/${slotId}/copy`, { method: "PUT", token: owner.token, body: { copyId } });
    expect((await put(extra.body.id, lot.id)).body.copy.id).toBe(lot.id);
    const full = await put(again.body.id, lot.id);
    expect([full.status, full.body.error.code]).toEqual([409, "copy_all_placed"]);
    expect((await put(again.body.id, other.id)).body.error.code).toBe("wrong_card");
    expect((await put(extra.body.id, null)).body.copy).toBeNull();
    const summary = (await api("/v1/binders", { token: owner.token })).body.items.find(
      (b: { id: string }) => b.id === id,
    );
    expect(summary).toMatchObject({ owned: 2, copies: 3 });
  });

  it("sends a new copy to the first binder whose rule fits, else to Bulk or Slabs", async () => {
    const owner = await signUp();
    const loose = await addCopy(owner, { itemId: "base1-4" });
    expect(loose.body.copy.binderId).toBeNull();
    const fossil = await makeBinder(owner, { rule: { setIds: ["base3"] }, autoAssign: true });
    await fill(owner, fossil, { source: "rule" });
    const fits = (await addCopy(owner, { itemId: "base3-1" })).body.copy;
    expect(fits.binderId).toBe(fossil);
    expect((await slots(owner, fossil)).find((s) => s.itemId === "base3-1")?.copy?.id).toBe(fits.id);
    const list = (await api("/v1/binders", { token: owner.token })).body.items;
    const bulk = list.find((b: { isBulk: boolean }) => b.isBulk);
    expect((await addCopy(owner, { itemId: "base1-4" })).body.copy.binderId).toBe(bulk.id);
    const graded = (await addCopy(owner, { itemId: "base1-4", grader: "PSA", grade: 9 })).body.copy;
    const slabs = (await api("/v1/binders", { token: owner.token })).body.items.find(
      (b: { isSlabs: boolean }) => b.isSlabs,
    );
    expect(graded.binderId).toBe(slabs.id);
    expect((await api(`/v1/binders/${bulk.id}`, { method: "DELETE", token: owner.token })).status).toBe(409);
  });

  it("keeps a copy out of binders that are not its owner's", async () => {
    const owner = await signUp();
    const stranger = await signUp();
    const theirs = await makeBinder(stranger);
    const cases = [theirs, "made-up-binder"];
    for (const binderId of cases) {
      expect((await addCopy(owner, { itemId: "base1-4", binderId })).status).toBe(404);
      const copy = (await addCopy(owner, { itemId: "base1-5" })).body.copy;
      const tries = [
        api(`/v1/inventory/copies/${copy.id}`, { method: "PATCH", token: owner.token, body: { binderId } }),
        api(`/v1/inventory/copies/${copy.id}/move`, { token: owner.token, body: { binderId } }),
        api("/v1/inventory/bulk/move", { token: owner.token, body: { ids: [copy.id], binderId } }),
        api("/v1/inventory/bulk/edit", { token: owner.token, body: { ids: [copy.id], patch: { binderId } } }),
      ];
      for (const res of await Promise.all(tries)) expect(res.status).toBe(404);
      const kept = await api(`/v1/inventory/items/base1-5/lots`, { token: owner.token });
      expect(kept.body.items.every((c: { binderId: string | null }) => c.binderId === null)).toBe(true);
    }
    const mine = await makeBinder(owner);
    const copy = (await addCopy(owner, { itemId: "base1-6", binderId: mine })).body.copy;
    expect(copy.binderId).toBe(mine);
  });

  it("adds the rule's new matches at the end of their section in the nightly run", async () => {
    const owner = await signUp();
    const id = await makeBinder(owner, {
      ruleSync: "append",
      ruleSections: [
        { name: "Fossil", filter: { setIds: ["base3"] }, start: { kind: "continue" }, sort: [] },
        { name: "Jungle", filter: { setIds: ["base2"] }, start: { kind: "continue" }, sort: [] },
      ],
    });
    expect((await fill(owner, id, { source: "rule" })).body.added).toBe(126);
    // Two Fossil cards leave the plan, as if the catalogue had just gained them.
    const planned = await slots(owner, id);
    for (const s of planned.filter((s) => s.itemId === "base3-1" || s.itemId === "base3-2"))
      await api(`/v1/binders/${id}/slots/${s.id}`, { method: "DELETE", token: owner.token });
    const result = await withDb((db) => runAppendSync(db, new Date(), true));
    expect(result.added).toBeGreaterThanOrEqual(2);
    const after = await slots(owner, id);
    expect(after).toHaveLength(126);
    const fossilEnd = Math.max(...after.filter((s) => s.itemId.startsWith("base3-")).map((s) => s.position));
    const jungleStart = Math.min(...after.filter((s) => s.itemId.startsWith("base2-")).map((s) => s.position));
    expect(fossilEnd).toBeLessThan(jungleStart);
    expect(
      after.filter((s) => s.position > fossilEnd - 2 && s.itemId.startsWith("base3-")).map((s) => s.itemId),
    ).toEqual(["base3-1", "base3-2"]);
    const binder = (await api(`/v1/binders/${id}/pages`, { token: owner.token })).body.binder;
    expect(binder.lastSync).toMatchObject({ added: 2, shifted: 64 });
    // Once a day: a second run on the same day does nothing.
    expect(await withDb((db) => runAppendSync(db, new Date()))).toEqual({ binders: 0, added: 0 });
  });

  it("shows the trade binder to others only where binder, listing and profile allow it", async () => {
    const owner = await signUp();
    const viewer = await signUp();
    const open = await makeBinder(owner, { visibility: "public", openForTrade: true, tradePercent: 90 });
    const hidden = await makeBinder(owner, { visibility: "private", openForTrade: true });
    const friends = await makeBinder(owner, { visibility: "public", upForSale: true, listingVisibility: "friends" });
    for (const b of [open, hidden, friends]) await fill(owner, b, { source: "set", id: "base3" });
    for (const b of [open, hidden, friends]) {
      const copy = (await addCopy(owner, { itemId: "base3-1" })).body.copy;
      const slot = (await slots(owner, b))[0];
      await api(`/v1/binders/${b}/slots/${slot.id}/copy`, {
        method: "PUT",
        token: owner.token,
        body: { copyId: copy.id },
      });
    }
    const seen = await api(`/v1/users/${owner.username}/trade-binder`, { token: viewer.token });
    expect(seen.body.binders.map((b: { id: string }) => b.id)).toEqual([open]);
    expect(seen.body.binders[0]).toMatchObject({
      tradePercent: 90,
      cards: [{ item: { id: "base3-1" }, forTrade: true }],
    });
    const anonymous = await api(`/v1/users/${owner.username}/trade-binder`);
    expect(anonymous.body.binders.map((b: { id: string }) => b.id)).toEqual([open]);
    const self = await api(`/v1/users/${owner.username}/trade-binder`, { token: owner.token });
    expect(self.body.binders).toHaveLength(3);
    await api("/v1/me/profile", { method: "PATCH", token: owner.token, body: { visibility: "private" } });
    expect((await api(`/v1/users/${owner.username}/trade-binder`, { token: viewer.token })).status).toBe(404);
  });
});
