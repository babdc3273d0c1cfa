import fs from "node:fs";
import autocannon from "autocannon";
import WebSocket from "ws";
import { openDatabase } from "../src/db/database";
import { addWishItems, createWishlist } from "../src/modules/wishlists/service";
import { startServer, type RunningServer } from "../test/server";
import { openOfferRows } from "./board";

// Trading figures beside a route that does no work, in one run: the matches of a user with a
// 300-item wishlist against 10,000 open offers, and the time from one new offer to the last of
// 200 sockets receiving its match notification.
const RATE = Number(process.env.BENCH_RATE ?? 50);
const DURATION_S = Number(process.env.BENCH_SECONDS ?? 10);
const OFFERS = 10_000;
const WISHLIST = 300;
const SOCKETS = 200;
const FANOUT_ROUNDS = Number(process.env.BENCH_FANOUT_ROUNDS ?? 20);

const percentile = (sorted: number[], p: number) =>
  sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] : Number.NaN;

async function measure(url: string, path: string, headers: Record<string, string> = {}) {
  const times: number[] = [];
  const instance = autocannon({
    url,
    connections: 4,
    overallRate: RATE,
    duration: DURATION_S,
    requests: [{ method: "GET", path, headers }],
  }) as unknown as Promise<autocannon.Result> & import("node:events").EventEmitter;
  instance.on("response", (_c: unknown, _s: number, _b: number, t: number) => times.push(t));
  const result = await instance;
  times.sort((a, b) => a - b);
  return { p50: percentile(times, 50), p99: percentile(times, 99), errors: result.errors + result.non2xx };
}

async function call<T>(server: RunningServer, path: string, token: string | null, body?: unknown): Promise<T> {
  const res = await fetch(`${server.url}${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
  return (await res.json()) as T;
}

async function user(server: RunningServer, name: string) {
  const answer = await call<{ token: string; user: { id: string } }>(server, "/v1/auth/sign-up/email", null, {
    name,
    email: `${name}@example.com`,
    password: "bench password 1",
    username: name,
  });
  return { token: answer.token, id: answer.user.id };
}

const server = await startServer({
  LOG_LEVEL: "warn",
  QUORVEL_MAIL_LIMIT: "100000",
  QUORVEL_SIGNIN_LIMIT: "100000",
  QUORVEL_SIGNIN_CLIENT_LIMIT: "100000",
});
const { db } = openDatabase(server.dataDir);
try {
  // The board: 10,000 open single offers by 100 sellers over the catalogue's cards, written
  // straight to the database, with the wanted items spread among them.
  const items = (await db.selectFrom("items").select("id").where("kind", "=", "card").limit(5000).execute()).map(
    (i) => i.id,
  );
  // One at a time: the server hashes only a few passwords at once.
  const sellers = [];
  for (let i = 0; i < 100; i++) sellers.push(await user(server, `bench_seller_${i}`));
  const now = Date.now();
  for (let start = 0; start < OFFERS; start += 500) {
    const offers = [];
    const lines = [];
    for (let i = start; i < Math.min(OFFERS, start + 500); i++) {
      const { offer, line } = openOfferRows({
        sellerId: sellers[i % sellers.length].id,
        itemId: items[(i * 7) % items.length],
        variant: "normal",
        title: `Bench offer ${i}`,
        amount: 100 + (i % 500),
        at: new Date(now - i * 1000).toISOString(),
      });
      offers.push(offer);
      lines.push(line);
    }
    await db.insertInto("offers").values(offers).execute();
    await db.insertInto("offer_lines").values(lines).execute();
  }
  const wanter = await user(server, "bench_wanter");
  const wanted = items.filter((_, i) => i % 13 === 0).slice(0, WISHLIST);
  const wants = await createWishlist(db, wanter.id, { name: "Wants", visibility: "private" });
  await addWishItems(
    db,
    wanter.id,
    wants.id,
    wanted.map((itemId) => ({ itemId, quantity: 1, priority: "normal" as const })),
  );
  const matched = await call<{ items: unknown[] }>(server, "/v1/me/matches", wanter.token);

  await autocannon({ url: `${server.url}/v1/health`, connections: 4, amount: 300 });
  const trivial = await measure(server.url, "/v1/health");
  const matches = await measure(server.url, "/v1/me/matches", { authorization: `Bearer ${wanter.token}` });

  // Fan-out: 200 users want one item, each with an open socket; a seller lists it.
  const fanItem = items[items.length - 1];
  const listeners = [];
  for (let i = 0; i < SOCKETS; i++) listeners.push(await user(server, `bench_fan_${i}`));
  for (const l of listeners) {
    const list = await createWishlist(db, l.id, { name: "Wants", visibility: "private" });
    await addWishItems(db, l.id, list.id, [{ itemId: fanItem, quantity: 1, priority: "normal" }]);
  }
  let waiting: { left: number; done: () => void } | null = null;
  const sockets = await Promise.all(
    listeners.map(async (l) => {
      const { ticket, path } = await call<{ ticket: string; path: string }>(server, "/v1/realtime/ticket", l.token, {});
      const socket = new WebSocket(`${server.url.replace(/^http/, "ws")}${path}?ticket=${ticket}`);
      await new Promise<void>((resolve) =>
        socket.on("message", (raw) => {
          const frame = JSON.parse(String(raw)) as { type: string; data: { type?: string } };
          if (frame.type === "ready") resolve();
          if (frame.type === "notification.created" && frame.data.type === "match_found" && waiting) {
            waiting.left -= 1;
            if (waiting.left === 0) waiting.done();
          }
        }),
      );
      return socket;
    }),
  );
  const seller = sellers[0];
  const fanout: number[] = [];
  for (let round = 0; round < FANOUT_ROUNDS; round++) {
    const copy = await call<{ copy: { id: string } }>(server, "/v1/inventory/copies", seller.token, {
      itemId: fanItem,
      variant: (await call<{ variants: string[] }>(server, `/v1/catalog/items/${fanItem}`, null)).variants[0],
      quantity: 1,
    });
    const all = new Promise<void>((resolve) => {
      waiting = { left: SOCKETS, done: resolve };
    });
    const started = performance.now();
    await call(server, "/v1/offers", seller.token, {
      title: `Fan-out ${round}`,
      amount: 100,
      currency: "PHP",
      delivery: "both",
      lines: [{ copyId: copy.copy.id, quantity: 1 }],
    });
    await all;
    fanout.push(performance.now() - started);
  }
  for (const s of sockets) s.close();
  fanout.sort((a, b) => a - b);

  console.log(`${OFFERS} open offers, a ${WISHLIST}-item wishlist (${matched.items.length} matches listed)`);
  console.log(`rate ${RATE} req/s for ${DURATION_S} s each, 4 connections, loopback, autocannon`);
  console.log(["route".padEnd(28), "p50 ms", "p99 ms", "errors", "p50 / trivial"].join("\t"));
  for (const [name, r] of [
    ["trivial GET /v1/health", trivial],
    ["GET /v1/me/matches", matches],
  ] as const) {
    console.log(
      [name.padEnd(28), r.p50.toFixed(3), r.p99.toFixed(3), String(r.errors), (r.p50 / trivial.p50).toFixed(2)].join(
        "\t",
      ),
    );
  }
  console.log(
    `notification fan-out to ${SOCKETS} sockets, from POST /v1/offers to the last frame, ${FANOUT_ROUNDS} rounds: ` +
      `p50 ${percentile(fanout, 50).toFixed(1)} ms, max ${fanout[fanout.length - 1].toFixed(1)} ms`,
  );
} finally {
  await db.destroy();
  await server.stop();
  // BENCH_KEEP=1 keeps the database for a look at the query plans afterwards.
  if (process.env.BENCH_KEEP === "1") console.log(`data kept in ${server.dataDir}`);
  else fs.rmSync(server.dataDir, { recursive: true, force: true });
}
