import fs from "node:fs";
import autocannon from "autocannon";
import { startServer } from "../test/server";
import { seedConversations } from "./social";
import { seedBoard } from "./wants";

// Latency of the catalogue and session routes beside a route that does no work, measured in
// the same run at a fixed rate so that the figures compare the server's work, not the machine.
const RATE = Number(process.env.BENCH_RATE ?? 200);
const DURATION_S = Number(process.env.BENCH_SECONDS ?? 15);
const GOAL_FACTOR = 3;

const SEARCH_TERMS = [
  "pikachu",
  "charizard ex",
  "professor",
  "eevee",
  "energy",
  "mew",
  "umbreon vmax",
  "booster box",
  "ピカチュウ",
  "lugia",
];

interface Result {
  name: string;
  p50: number;
  p99: number;
  rps: number;
  errors: number;
}

function percentile(sorted: number[], p: number): number {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((sorted.length * p) / 100))] : Number.NaN;
}

async function measure(name: string, url: string, requests: autocannon.Request[]): Promise<Result> {
  // autocannon's own percentiles are whole milliseconds; loopback answers take a fraction of
  // one, so the response times it reports per request are collected instead.
  const times: number[] = [];
  // Without a callback autocannon answers its tracker, an event emitter that is also a promise.
  const instance = autocannon({
    url,
    connections: 10,
    overallRate: RATE,
    duration: DURATION_S,
    requests,
  }) as unknown as Promise<autocannon.Result> & import("node:events").EventEmitter;
  instance.on("response", (_client: unknown, _status: number, _bytes: number, responseTime: number) =>
    times.push(responseTime),
  );
  const result = await instance;
  times.sort((a, b) => a - b);
  const errors = result.errors + result.non2xx;
  return { name, p50: percentile(times, 50), p99: percentile(times, 99), rps: result.requests.average, errors };
}

const server = await startServer({ LOG_LEVEL: "warn", QUORVEL_MAIL_LIMIT: "1000", QUORVEL_SIGNIN_LIMIT: "1000" });
try {
  const signUp = await fetch(`${server.url}/v1/auth/sign-up/email`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({
      name: "Bench",
      email: "bench@example.com",
      password: "bench password 1",
      username: "bench_user",
    }),
  });
  const { token } = (await signUp.json()) as { token: string };
  const auth = { authorization: `Bearer ${token}` };

  // Warm up the search index, the statement caches and the JIT before measuring.
  await autocannon({ url: `${server.url}/v1/catalog/search?q=pikachu`, connections: 4, amount: 500 });

  const results: Result[] = [];
  results.push(await measure("trivial GET /v1/health", server.url, [{ method: "GET", path: "/v1/health" }]));
  results.push(
    await measure(
      "GET /v1/catalog/search",
      server.url,
      SEARCH_TERMS.map((q) => ({ method: "GET", path: `/v1/catalog/search?q=${encodeURIComponent(q)}&limit=30` })),
    ),
  );
  results.push(
    await measure("POST /v1/catalog/browse", server.url, [
      {
        method: "POST",
        path: "/v1/catalog/browse",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ limit: 30 }),
      },
      {
        method: "POST",
        path: "/v1/catalog/browse",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ filter: { kind: "card", rarities: ["Rare Holo", "Holo Rare"] }, lang: "en", limit: 30 }),
      },
      {
        method: "POST",
        path: "/v1/catalog/browse",
        headers: { "content-type": "application/json" },
        body: JSON.stringify({ filter: { setIds: ["base1"] }, sort: "number", limit: 30 }),
      },
    ]),
  );
  results.push(await measure("GET /v1/me", server.url, [{ method: "GET", path: "/v1/me", headers: auth }]));
  const chat = await seedConversations(server);
  results.push(
    await measure("GET /v1/conversations", server.url, [
      { method: "GET", path: "/v1/conversations?limit=30", headers: auth },
    ]),
  );
  results.push(
    await measure("GET conversation messages", server.url, [
      { method: "GET", path: `/v1/conversations/${chat.conversationId}/messages?limit=50`, headers: auth },
    ]),
  );
  results.push(
    await measure("GET .../unread-count", server.url, [
      { method: "GET", path: "/v1/conversations/unread-count", headers: auth },
    ]),
  );
  results.push(await measure("GET /v1/badges", server.url, [{ method: "GET", path: "/v1/badges", headers: auth }]));
  // The dashboard sums a collection: a hundred different cards and products, some in several copies.
  const owned = (await (
    await fetch(`${server.url}/v1/catalog/browse`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ limit: 100 }),
    })
  ).json()) as { items: Array<{ id: string; variants: string[] }> };
  for (const [i, item] of owned.items.entries()) {
    await fetch(`${server.url}/v1/inventory/copies`, {
      method: "POST",
      headers: { ...auth, "content-type": "application/json" },
      body: JSON.stringify({ itemId: item.id, variant: item.variants[0] ?? "normal", quantity: 1 + (i % 3) }),
    });
  }
  results.push(
    await measure("GET /v1/dashboard", server.url, [{ method: "GET", path: "/v1/dashboard", headers: auth }]),
  );

  const board = await seedBoard(server, token);
  results.push(
    await measure("GET wishlist board-matches", server.url, [
      { method: "GET", path: `/v1/wishlists/${board.wishlistId}/board-matches`, headers: auth },
    ]),
  );

  const base = results[0].p50;
  console.log(`rate ${RATE} req/s for ${DURATION_S} s each, 10 connections, loopback, autocannon`);
  console.log(["route".padEnd(28), "p50 ms", "p99 ms", "req/s", "errors", "p50 / trivial"].join("\t"));
  for (const r of results) {
    console.log(
      [
        r.name.padEnd(28),
        r.p50.toFixed(3),
        r.p99.toFixed(3),
        r.rps.toFixed(0),
        String(r.errors),
        (r.p50 / base).toFixed(2),
      ].join("\t"),
    );
  }
  const search = results[1];
  const ok = search.p50 <= GOAL_FACTOR * base && results.every((r) => r.errors === 0);
  console.log(
    `goal: search p50 within ${GOAL_FACTOR}x of the trivial route: ${ok ? "met" : "NOT met"} (${(search.p50 / base).toFixed(2)}x)`,
  );
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}
