import { beforeAll, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { withDb } from "./db";
import { startDueCollections } from "../src/modules/collections/service";

// Collections: rule evaluation, hand-picked cards, progress and coverage, copy choices, merge
// with its dry run, split into rule binders, set progress and the upgrade suggestions.

type Filter = Record<string, unknown>;

async function browseTotal(filter: Filter, lang = "all"): Promise<number> {
  const res = await api("/v1/catalog/browse", { body: { filter: { ...filter, kind: "card" }, lang, limit: 1 } });
  expect(res.status).toBe(200);
  return res.body.total;
}
async function browseIds(filter: Filter): Promise<string[]> {
  const ids: string[] = [];
  let cursor: string | undefined;
  do {
    const res = await api("/v1/catalog/browse", { body: { filter: { ...filter, kind: "card" }, limit: 100, cursor } });
    ids.push(...res.body.items.map((i: { id: string }) => i.id));
    cursor = res.body.nextCursor ?? undefined;
  } while (cursor);
  return ids;
}
const preview = (user: TestUser, body: Record<string, unknown>) =>
  api("/v1/collections/preview", { token: user.token, body: { rules: [], ...body } });
async function makeCollection(user: TestUser, body: Record<string, unknown>) {
  const res = await api("/v1/collections", { token: user.token, body: { name: "Test", ...body } });
  expect(res.status, JSON.stringify(res.body)).toBe(201);
  return res.body as { id: string; progress: { owned: number; total: number }; copyCount: number };
}
async function addCopy(user: TestUser, itemId: string, extra: Record<string, unknown> = {}) {
  const item = await api(`/v1/catalog/items/${itemId}`);
  const res = await api("/v1/inventory/copies", {
    token: user.token,
    body: { itemId, variant: item.body.variants[0], quantity: 1, condition: "NM", ...extra },
  });
  expect(res.status, JSON.stringify(res.body)).toBe(201);
  return res.body.copy.id as string;
}
const collection = (user: TestUser, id: string) => api(`/v1/collections/${id}`, { token: user.token });

let user: TestUser;
beforeAll(async () => {
  user = await signUp();
});

describe("rule evaluation", () => {
  it("counts what each catalogue filter names, in the collection's language", async () => {
    const cases: Array<{ filter: Filter; lang?: "en" | "ja" }> = [
      { filter: { setIds: ["base1"] } },
      { filter: { dexIds: [25] } },
      { filter: { dexIds: [25] }, lang: "ja" },
      { filter: { rarities: ["Rare Holo"], setIds: ["base1", "base2"] } },
      { filter: { nameContains: "charizard" } },
      { filter: { seriesIds: ["base"], not: { setIds: ["base1"] } } },
      { filter: { dexIds: [25], promo: "only" } },
      { filter: { dexIds: [25], promo: "exclude", releasedAfter: "2010-01-01" } },
      { filter: { types: ["Fire"], setIds: ["base1"] } },
    ];
    for (const { filter, lang } of cases) {
      const expected = await browseTotal(filter, lang ?? "all");
      const res = await preview(user, { rules: [filter], langFilter: lang ?? "both" });
      expect(res.status, JSON.stringify(res.body)).toBe(200);
      expect({ filter, lang, count: res.body.count }).toEqual({ filter, lang, count: expected });
    }
  });

  it("takes the union of the rules, adds hand-picked cards and drops excluded ones", async () => {
    const pikachu = await browseIds({ dexIds: [25], setIds: ["base1", "base2", "base3", "base4", "base5"] });
    const base1 = await browseIds({ setIds: ["base1"] });
    const union = new Set([...pikachu, ...base1]);
    expect(pikachu.length).toBeGreaterThan(0);
    const extra = (await browseIds({ setIds: ["base2"] })).find((id) => !union.has(id))!;
    const res = await preview(user, {
      rules: [{ dexIds: [25], setIds: ["base1", "base2", "base3", "base4", "base5"] }, { setIds: ["base1"] }],
      includes: [extra],
      excludes: [base1[0]],
    });
    expect(res.body.ruleCount).toBe(union.size);
    expect(res.body.count).toBe(union.size + 1 - 1);
  });

  it("counts printings at the master and complete levels, without error prints unless asked", async () => {
    const rules = [{ setIds: ["base2"] }];
    const base = await preview(user, { rules });
    const set = await api("/v1/catalog/sets/base2");
    const cards = set.body.cards as Array<{ variants: string[] }>;
    const plain = (v: string) => !/error|jumbo/.test(v);
    const master = cards.reduce((n, c) => n + new Set(c.variants.filter(plain).map((v) => v.split(":")[0])).size, 0);
    const complete = cards.reduce((n, c) => n + c.variants.filter(plain).length, 0);
    const withErrors = cards.reduce((n, c) => n + c.variants.filter((v) => !/jumbo/.test(v)).length, 0);
    const id = (await makeCollection(user, { name: "Levels", rules })).id;
    const totals: number[] = [];
    for (const patch of [
      { completionLevel: "base" },
      { completionLevel: "master" },
      { completionLevel: "complete" },
      { completionLevel: "complete", includeErrorPrints: true },
    ]) {
      const res = await api(`/v1/collections/${id}`, { method: "PATCH", token: user.token, body: patch });
      expect(res.status).toBe(200);
      totals.push(res.body.progress.total);
    }
    expect(totals).toEqual([base.body.count, master, complete, withErrors]);
    expect(withErrors).toBeGreaterThan(complete);
  });
});

describe("collections", () => {
  it("lists pinned first and names in natural order, with progress from owned copies", async () => {
    const u = await signUp();
    const nine = await makeCollection(u, { name: "Set 9", rules: [{ setIds: ["base1"] }] });
    await makeCollection(u, { name: "Set 10", rules: [{ setIds: ["base2"] }] });
    await makeCollection(u, { name: "Zed", pinned: true, rules: [{ setIds: ["base3"] }] });
    await makeCollection(u, { name: "Later", status: "paused", rules: [{ setIds: ["base1"] }] });
    expect(nine.progress.owned).toBe(0);
    await addCopy(u, "base1-4");
    await addCopy(u, "base1-4");
    await addCopy(u, "base1-58");
    const list = await api("/v1/collections", { token: u.token });
    expect(list.status).toBe(200);
    expect(list.body.items.map((c: { name: string }) => c.name)).toEqual(["Zed", "Later", "Set 9", "Set 10"]);
    const set9 = list.body.items.find((c: { name: string }) => c.name === "Set 9");
    expect(set9.progress).toMatchObject({ owned: 2, total: 102 });
    // Only the active collection takes the copies; the paused one wanting the same cards does not.
    expect(set9.copyCount).toBe(3);
    expect(list.body.items.find((c: { name: string }) => c.name === "Later").copyCount).toBe(0);
    expect(list.body.defaultCollection).toMatchObject({ id: "unsorted", copyCount: 0, needsChoice: 0 });
  });

  it("keeps copies that fit two active collections unsorted until the user picks one", async () => {
    const u = await signUp();
    const a = await makeCollection(u, { name: "Pikachu", rules: [{ dexIds: [25] }] });
    const b = await makeCollection(u, { name: "Base", rules: [{ setIds: ["base1"] }] });
    const copyId = await addCopy(u, "base1-58");
    let list = await api("/v1/collections", { token: u.token });
    expect(list.body.defaultCollection).toMatchObject({ copyCount: 1, needsChoice: 1 });
    const picks = await api(`/v1/collections/${a.id}/picks`, { token: u.token });
    expect(picks.body.items).toHaveLength(1);
    expect(picks.body.items[0].fits.map((f: { id: string }) => f.id).sort()).toEqual([a.id, b.id].sort());
    const picked = await api(`/v1/collections/${a.id}/picks`, { token: u.token, body: { copyIds: [copyId] } });
    expect(picked.body.items[0].assignedTo).toBe(a.id);
    list = await api("/v1/collections", { token: u.token });
    expect(list.body.defaultCollection).toMatchObject({ copyCount: 0, needsChoice: 0 });
    // A copy that does not fit, or is someone else's, is refused.
    const stranger = await signUp();
    const theirs = await addCopy(stranger, "base1-58");
    const refused = await api(`/v1/collections/${a.id}/picks`, { token: u.token, body: { copyIds: [theirs] } });
    expect(refused.status).toBe(409);
  });

  it("hand-picks and removes cards, removes rules and refuses what is not there", async () => {
    const c = await makeCollection(user, { name: "Picks", rules: [{ setIds: ["base1"] }, { setIds: ["base2"] }] });
    const added = await api(`/v1/collections/${c.id}/include`, { token: user.token, body: { itemId: "base3-1" } });
    expect(added.status).toBe(200);
    expect(added.body.collection.includes).toEqual(["base3-1"]);
    expect(added.body.collection.progress.total).toBe(added.body.collection.ruleCount + 1);
    const gone = await api(`/v1/collections/${c.id}/include/base3-1`, { method: "DELETE", token: user.token });
    expect(gone.body.collection.includes).toEqual([]);
    const again = await api(`/v1/collections/${c.id}/include/base3-1`, { method: "DELETE", token: user.token });
    expect(again.status).toBe(404);
    const unknown = await api(`/v1/collections/${c.id}/include`, { token: user.token, body: { itemId: "nope-1" } });
    expect(unknown.status).toBe(400);
    const rule = await api(`/v1/collections/${c.id}/rules/0`, { method: "DELETE", token: user.token });
    expect(rule.body.collection.rules).toEqual([{ setIds: ["base2"] }]);
    expect((await api(`/v1/collections/${c.id}/rules/5`, { method: "DELETE", token: user.token })).status).toBe(404);
  });

  it("clears the start day unless upcoming, and hides one user's collections from another", async () => {
    const c = await makeCollection(user, { name: "Soon", status: "upcoming", upcomingStart: "2030-01-01" });
    expect((await collection(user, c.id)).body.upcomingStart).toBe("2030-01-01");
    const paused = await api(`/v1/collections/${c.id}`, {
      method: "PATCH",
      token: user.token,
      body: { status: "paused" },
    });
    expect(paused.body).toMatchObject({ status: "paused", upcomingStart: null });
    const other = await signUp();
    expect((await collection(other, c.id)).status).toBe(404);
    const write = await api(`/v1/collections/${c.id}`, { method: "PATCH", token: other.token, body: { name: "Mine" } });
    expect(write.status).toBe(404);
    expect((await api(`/v1/collections/${c.id}`, { method: "DELETE", token: other.token })).status).toBe(404);
  });

  it("starts an upcoming collection on its day in Philippine time and tells its owner", async () => {
    const u = await signUp();
    const c = await makeCollection(u, { name: "Next set", status: "upcoming", upcomingStart: "2030-03-02" });
    const told: string[] = [];
    const notify = async (userId: string) => void told.push(userId);
    // 16:30 UTC on 1 March is already 2 March in Manila.
    expect(await withDb((db) => startDueCollections(db, notify, new Date("2030-03-01T15:30:00Z")))).toBe(0);
    await withDb((db) => startDueCollections(db, notify, new Date("2030-03-01T16:30:00Z")));
    expect((await collection(u, c.id)).body).toMatchObject({ status: "active", upcomingStart: null });
    expect(told).toContain(u.id);
  });
});

describe("merge", () => {
  it("previews exactly what the merge does, and brings back cards another collection wants", async () => {
    const u = await signUp();
    const survivor = await makeCollection(u, { name: "Base set", rules: [{ setIds: ["base1"] }] });
    const source = await makeCollection(u, {
      name: "Pikachu",
      rules: [{ dexIds: [25] }],
      completionLevel: "master",
    });
    await api(`/v1/collections/${survivor.id}`, {
      method: "PATCH",
      token: u.token,
      body: { excludes: ["base1-58"] },
    });
    await addCopy(u, "base2-1");
    const body = { sourceIds: [source.id], name: "Everything" };
    const dry = await api(`/v1/collections/${survivor.id}/merge`, { token: u.token, body: { ...body, dryRun: true } });
    expect(dry.status, JSON.stringify(dry.body)).toBe(200);
    expect(dry.body).toMatchObject({ dryRun: true, restoredExcludes: 1, movedCopies: 0 });
    expect(dry.body.deleted).toEqual([{ id: source.id, name: "Pikachu" }]);
    // Nothing changed yet.
    expect((await collection(u, source.id)).status).toBe(200);
    const applied = await api(`/v1/collections/${survivor.id}/merge`, { token: u.token, body });
    expect(applied.status).toBe(200);
    expect(applied.body.total).toBe(dry.body.total);
    expect(applied.body.collection.progress).toEqual(dry.body.collection.progress);
    expect(applied.body.collection).toMatchObject({ name: "Everything", completionLevel: "base", excludes: [] });
    expect((await collection(u, source.id)).status).toBe(404);
  });

  it("refuses to merge a collection into itself or with another user's", async () => {
    const c = await makeCollection(user, { name: "Solo" });
    const self = await api(`/v1/collections/${c.id}/merge`, { token: user.token, body: { sourceIds: [c.id] } });
    expect(self.status).toBe(400);
    const other = await signUp();
    const theirs = await makeCollection(other, { name: "Theirs" });
    const foreign = await api(`/v1/collections/${c.id}/merge`, { token: user.token, body: { sourceIds: [theirs.id] } });
    expect(foreign.status).toBe(404);
    expect((await collection(other, theirs.id)).status).toBe(200);
  });
});

describe("split into binders", () => {
  it("checks coverage, refuses a binder that would stay empty, and plans the binders it creates", async () => {
    const u = await signUp();
    const c = await makeCollection(u, { name: "Two sets", rules: [{ setIds: ["base1"] }, { setIds: ["base2"] }] });
    const check = await api(`/v1/collections/${c.id}/split/preview`, {
      token: u.token,
      body: {
        binders: [
          { rule: { setIds: ["base1"] }, ruleLang: "both" },
          { rule: { seriesIds: ["base"], not: { setIds: ["base2"] } }, ruleLang: "both" },
        ],
      },
    });
    expect(check.status).toBe(200);
    expect(check.body.perBinder[0]).toBe(102);
    expect(check.body.overlaps.count).toBe(102);
    expect(check.body.unassigned.count).toBe(check.body.total - 102);

    const binders = (rules: Filter[]) => rules.map((rule, i) => ({ name: `Binder ${i + 1}`, rule, ruleLang: "both" }));
    const empty = await api(`/v1/collections/${c.id}/split`, {
      token: u.token,
      body: { binders: binders([{ setIds: ["base1"] }, { setIds: ["base3"] }]) },
    });
    expect(empty.status).toBe(409);
    expect(empty.body.error.code).toBe("split_binder_empty");
    const before = await api("/v1/binders", { token: u.token });
    expect(before.body.items.filter((b: { isBulk: boolean }) => !b.isBulk)).toEqual([]);

    const made = await api(`/v1/collections/${c.id}/split`, {
      token: u.token,
      body: { binders: binders([{ setIds: ["base1"] }, { setIds: ["base2"] }]) },
    });
    expect(made.status, JSON.stringify(made.body)).toBe(201);
    expect(made.body.binders.map((b: { planned: number }) => b.planned)).toEqual([102, 64]);
    const coverage = await api(`/v1/collections/${c.id}/coverage`, { token: u.token });
    expect(coverage.body).toMatchObject({ unassigned: { count: 0 }, overlaps: { count: 0 } });
    const linked = await api("/v1/binders", { token: u.token });
    const made0 = linked.body.items.find((b: { id: string }) => b.id === made.body.binders[0].id);
    expect(made0).toMatchObject({ collectionId: c.id, rule: { setIds: ["base1"] } });
  });
});

describe("upgrades", () => {
  it("offers the better copy for a pocket, swaps it in and keeps the old one", async () => {
    const u = await signUp();
    const c = await makeCollection(u, { name: "Charizard", rules: [{ setIds: ["base1"], dexIds: [6] }] });
    const made = await api(`/v1/collections/${c.id}/split`, {
      token: u.token,
      body: { binders: [{ name: "Fire", rule: { dexIds: [6] }, ruleLang: "both" }] },
    });
    const binderId = made.body.binders[0].id as string;
    const pages = await api(`/v1/binders/${binderId}/pages`, { token: u.token });
    const slot = pages.body.pages[0].slots[0];
    const worn = await addCopy(u, slot.itemId, { condition: "MP", binderId });
    await api(`/v1/binders/${binderId}/slots/${slot.id}/copy`, {
      method: "PUT",
      token: u.token,
      body: { copyId: worn },
    });
    const nm = await addCopy(u, slot.itemId, { condition: "NM" });
    const graded = await addCopy(u, slot.itemId, { grader: "PSA", grade: 9, condition: "NM" });

    const list = await api("/v1/allocation", { token: u.token });
    expect(list.status).toBe(200);
    expect(list.body.items).toHaveLength(1);
    expect(list.body.items[0]).toMatchObject({ kind: "upgrade", current: { id: worn }, better: { id: graded } });
    expect((await api("/v1/allocation/summary", { token: u.token })).body).toMatchObject({ upgrades: 1, fills: 0 });

    // Keeping the worn copy declines the graded one; the next best is offered.
    await api(`/v1/allocation/suggestions/${list.body.items[0].id}/keep`, { token: u.token, body: {} });
    const next = await api("/v1/allocation", { token: u.token });
    expect(next.body.items[0].better.id).toBe(nm);
    const swapped = await api(`/v1/allocation/suggestions/${next.body.items[0].id}/swap`, { token: u.token, body: {} });
    expect(swapped.body).toEqual({ applied: 1 });
    const after = await api(`/v1/binders/${binderId}/pages`, { token: u.token });
    expect(after.body.pages[0].slots[0].copy.id).toBe(nm);
    const stale = await api(`/v1/allocation/suggestions/${next.body.items[0].id}/swap`, { token: u.token, body: {} });
    expect(stale.status).toBe(404);
  });
});

describe("sets", () => {
  it("reports progress, sets a goal and wishlists the missing cards through the wishlist service", async () => {
    const u = await signUp();
    await addCopy(u, "base1-1");
    const progress = await api("/v1/sets/base1/progress", { token: u.token });
    expect(progress.body).toMatchObject({ owned: 1, total: 102, goal: null, level: "base", ownedIds: ["base1-1"] });
    const goal = await api("/v1/sets/base1/goal", { token: u.token, body: { level: "complete" } });
    expect(goal.body).toMatchObject({ goal: "complete", level: "complete" });
    expect(goal.body.total).toBeGreaterThan(102);
    await api("/v1/sets/base1/goal", { token: u.token, body: { level: null } });
    const wish = await api("/v1/sets/base1/missing-wishlist", { token: u.token, body: {} });
    expect(wish.status, JSON.stringify(wish.body)).toBe(200);
    expect(wish.body).toMatchObject({ added: 101, skipped: 0 });
    const list = await api(`/v1/wishlists/${wish.body.wishlistId}`, { token: u.token });
    expect(list.body.items).toHaveLength(101);
    // Again into the same list: every row is there already.
    const again = await api("/v1/sets/base1/missing-wishlist", {
      token: u.token,
      body: { wishlistId: wish.body.wishlistId },
    });
    expect(again.body).toMatchObject({ added: 0, skipped: 101 });
    const closest = await api("/v1/completion/closest", { token: u.token });
    expect(closest.body.items[0]).toMatchObject({ setId: "base1", owned: 1, total: 102 });
    expect((await api("/v1/sets/nope/progress", { token: u.token })).status).toBe(404);
  });

  it("fills a wishlist from a collection's missing cards", async () => {
    const u = await signUp();
    const c = await makeCollection(u, { name: "Jungle", rules: [{ setIds: ["base2"] }] });
    await addCopy(u, "base2-1");
    const w = await api("/v1/wishlists", { token: u.token, body: { name: "Jungle wants" } });
    const res = await api(`/v1/wishlists/${w.body.id}/items/from-collection/${c.id}`, { token: u.token, body: {} });
    expect(res.status, JSON.stringify(res.body)).toBe(200);
    expect(res.body.added).toBe(c.progress.total - 1);
    const other = await signUp();
    const foreign = await api(`/v1/wishlists/${w.body.id}/items/from-collection/${c.id}`, {
      token: other.token,
      body: {},
    });
    expect(foreign.status).toBe(404);
  });
});

describe("extras", () => {
  it("counts no copy that an active collection or a binder pocket needs as extra", async () => {
    const u = await signUp();
    await api("/v1/extras/settings", { method: "PUT", token: u.token, body: { keep: 0 } });
    for (let i = 0; i < 3; i++) await addCopy(u, "base1-4");
    const extraOf = async () =>
      (await api("/v1/extras?kind=wts", { token: u.token })).body.items.find(
        (r: { itemId: string }) => r.itemId === "base1-4",
      )?.quantity ?? 0;
    expect(await extraOf()).toBe(3);
    const c = await makeCollection(u, { name: "Base", rules: [{ setIds: ["base1"] }] });
    expect(await extraOf()).toBe(2);
    // A paused collection asks for nothing; two planned pockets do.
    await api(`/v1/collections/${c.id}`, { method: "PATCH", token: u.token, body: { status: "paused" } });
    expect(await extraOf()).toBe(3);
    const binder = await api("/v1/binders", { token: u.token, body: { name: "Two" } });
    for (const position of [0, 1])
      await api(`/v1/binders/${binder.body.id}/slots`, {
        token: u.token,
        body: { itemId: "base1-4", variant: "holo:unlimited", position },
      });
    expect(await extraOf()).toBe(1);
  });
});
