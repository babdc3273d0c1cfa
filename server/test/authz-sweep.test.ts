import { beforeAll, describe, expect, it } from "vitest";
import { api, signUp, type TestUser } from "./helpers";
import { fillPath, type RouteInput, routeTable, sample, seeded } from "./route-table";

// A second user against every route that takes an id: user A makes one of each thing the
// families let a user own, user B then calls every id-bearing route with each of A's ids.
// B gets 403 or 404 (a read that answers signed-out callers too may answer B), and nothing A
// can read changes.

/** Routes that A must not call while collecting, since they end A's session or account. */
const NOT_AS_OWNER = /^\/v1\/(auth|native-auth|admin)\/|^\/v1\/me\/delete|^\/v1\/realtime/;

const idsIn = (body: unknown): string[] => {
  if (typeof body !== "object" || body === null) return [];
  const found: string[] = [];
  for (const [key, value] of Object.entries(body)) {
    if (typeof value === "string" && /^(id|eventId)$/.test(key)) found.push(value);
    else if (typeof value === "object" && value !== null && !Array.isArray(value))
      for (const [k, v] of Object.entries(value)) if (k === "id" && typeof v === "string") found.push(v);
  }
  return found;
};

/**
 * One of each thing A can own, made through the routes as a client makes them, and the body
 * that made each kind: a body A's own edit would take, so that B's edit gets past the schema.
 */
async function ownedBy(a: TestUser, routes: RouteInput[]): Promise<{ ids: string[]; bodies: Map<string, unknown> }> {
  const ids = new Set<string>();
  const bodies = new Map<string, unknown>();
  const make = async (path: string, body: unknown) => {
    const res = await api(path, { token: a.token, body });
    if (res.status < 300) {
      for (const id of idsIn(res.body)) ids.add(id);
      if (!bodies.has(path)) bodies.set(path, body);
    }
    return res;
  };
  const copy = await make("/v1/inventory/copies", { itemId: "swsh3.5-1", variant: "holo", quantity: 3 });
  const copyId: string = copy.body.copy.id;
  await make(`/v1/inventory/copies/${copyId}/dispose`, { kind: "sold", quantity: 1, price: 100, pending: true });
  const offer = await make("/v1/offers", {
    title: "Venusaur",
    amount: 450,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId, quantity: 1 }],
  });
  // A deal with a buyer: A accepts the buyer's request, which creates it.
  const dealBuyer = await signUp();
  const request = await api(`/v1/offers/${offer.body.id}/deals`, {
    token: dealBuyer.token,
    body: { lines: [{ offerId: offer.body.id, quantity: 1 }], delivery: "meetup" },
  });
  await make(`/v1/proposals/${request.body.id}/accept`, {});
  const other = await make("/v1/inventory/copies", { itemId: "base1-58", variant: "holo", quantity: 1 });
  const third = await make("/v1/inventory/copies", { itemId: "ex5.5-1", variant: "normal", quantity: 1 });
  await make("/v1/bundles", {
    title: "Pair",
    amount: 900,
    currency: "PHP",
    delivery: "both",
    lines: [
      { copyId: other.body.copy?.id, quantity: 1 },
      { copyId: third.body.copy?.id, quantity: 1 },
    ],
  });
  const graded = await make("/v1/inventory/copies", { itemId: "base1-2", variant: "holo:unlimited", quantity: 1 });
  await make("/v1/grading/submissions", { copyId: graded.body.copy?.id, company: "PSA" });
  await make("/v1/openings", { setId: "base1", pulls: [{ itemId: "base1-58", variant: "normal" }] });
  await make("/v1/imports", {
    filename: "sweep.csv",
    content: "Name,Set,Number\nCharizard,Base Set,4",
    currency: "PHP",
  });
  const binder = await make("/v1/binders", { name: "Sweep binder", openForTrade: true });
  await make(`/v1/binders/${binder.body.id}/slots`, { itemId: "base1-4", variant: "holo:unlimited" });
  await make(`/v1/binders/${binder.body.id}/slots/fill`, { source: "set", id: "base3" });
  const peer = await signUp();
  const conversation = await make("/v1/conversations", { username: peer.username });
  await make(`/v1/conversations/${conversation.body.id}/messages`, { text: "hello" });
  await make("/v1/me/addresses", {
    label: "Home",
    recipient: "Juan dela Cruz",
    phone: "0917 123 4567",
    street: "12 Rizal Ave",
    regionCode: "1300000000",
    cityCode: "1380600000",
    postalCode: "1000",
  });
  await make("/v1/me/payment-methods", {
    type: "paypal",
    account: "https://www.paypal.me/JuanDC",
    accountName: "Juan",
  });
  const wishlist = await make("/v1/wishlists", { name: "Wants" });
  await make(`/v1/wishlists/${wishlist.body.id}/items`, { itemId: "base1-58", targetPrice: 5 });
  await make("/v1/decks", { name: "Deck", cards: [{ itemId: "base1-58", count: 2 }] });
  await make("/v1/collections", { name: "Base set", rules: [{ setIds: ["base1"] }], includes: ["base2-1"] });
  // Whatever else a family lets a user create with input its schema describes: a family added
  // later is swept without being named here.
  const rng = seeded(7);
  for (const route of routes) {
    if (route.method !== "POST" || route.url.includes(":") || NOT_AS_OWNER.test(route.url)) continue;
    await make(route.url, sample(route.body, rng) ?? {});
  }
  return { ids: [...ids], bodies };
}

/** Everything A can read without naming an id, and each of A's things by id. */
async function snapshot(a: TestUser, routes: RouteInput[], ids: string[]): Promise<Map<string, string>> {
  const reads = new Map<string, string>();
  for (const route of routes) {
    if (route.method !== "GET" || NOT_AS_OWNER.test(route.url) || route.url.includes("/download")) continue;
    const paths = route.url.includes(":") ? ids.map((id) => fillPath(route.url, { id, eventId: id })) : [route.url];
    for (const path of paths) {
      if (path.includes(":")) continue;
      const res = await api(path, { token: a.token });
      reads.set(path, `${res.status} ${JSON.stringify(res.body)}`);
    }
  }
  return reads;
}

describe("authorisation sweep", () => {
  let routes: RouteInput[];
  beforeAll(async () => {
    routes = await routeTable();
  });

  it("refuses a second user every route that names the first user's things", { timeout: 300_000 }, async () => {
    const a = await signUp();
    const b = await signUp();
    const { ids, bodies } = await ownedBy(a, routes);
    expect(ids.length).toBeGreaterThanOrEqual(8);

    // Answers that change by themselves (a clock, a presence flag) say nothing about B.
    const first = await snapshot(a, routes, ids);
    const second = await snapshot(a, routes, ids);
    for (const [path, answer] of second) if (first.get(path) !== answer) first.delete(path);

    const rng = seeded(11);
    const wrong: string[] = [];
    let refused = 0;
    for (const route of routes) {
      const names = [...route.url.matchAll(/:(\w+)/g)].map((m) => m[1]);
      if (names.length === 0 || NOT_AS_OWNER.test(route.url)) continue;
      for (const id of ids) {
        const path = fillPath(route.url, Object.fromEntries(names.map((n) => [n, encodeURIComponent(id)])));
        // The schema's own sample first, then the body that made such a thing, so that B's
        // call gets past the schema to the owner check where either fits.
        const made = bodies.get(route.url.replace(/\/:\w+$/, ""));
        const tries =
          route.method === "GET" || route.method === "DELETE" ? [undefined] : [sample(route.body, rng) ?? {}, made];
        let res = await api(path, { method: route.method, token: b.token, body: tries[0] });
        if (res.status === 400 && made !== undefined)
          res = await api(path, { method: route.method, token: b.token, body: made });
        if (res.status === 403 || res.status === 404) {
          refused += 1;
          continue;
        }
        if (route.method === "GET" && res.status === 200) {
          // A public read answers anyone, signed in or not.
          if ((await api(path)).status === 200) continue;
          // A read of B's own view under that name (B's lots of a card) tells nothing of A.
          const text = JSON.stringify(res.body);
          if (![a.id, ...ids].filter((other) => other !== id).some((other) => text.includes(other))) continue;
        }
        // An input the schema refuses never reaches the owner's data; the sweep still checks below.
        if (res.status === 400 && res.body.error?.code === "validation_failed") continue;
        wrong.push(`${route.method} ${route.url} with ${id}: ${res.status} ${JSON.stringify(res.body).slice(0, 160)}`);
      }
    }
    expect(wrong).toEqual([]);
    expect(refused).toBeGreaterThan(ids.length * 10);

    const after = await snapshot(a, routes, ids);
    const changed = [...first].filter(([path, answer]) => after.get(path) !== answer).map(([path]) => path);
    expect(changed).toEqual([]);
  });
});
