import fs from "node:fs";
import autocannon from "autocannon";
import { startServer } from "../test/server";
import { seedConversations } from "./social";
import { benchUser, measure, printResults, type Result } from "./measure";

// Latency of the catalogue and session routes beside a route that does no work, measured in
// the same run at a fixed rate so that the figures compare the server's work, not the machine.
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

const server = await startServer({ LOG_LEVEL: "warn", QUORVEL_MAIL_LIMIT: "1000", QUORVEL_SIGNIN_LIMIT: "1000" });
try {
  const auth = await benchUser(server.url, "bench_user");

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

  const base = results[0].p50;
  printResults(results);
  const search = results[1];
  const ok = search.p50 <= GOAL_FACTOR * base && results.every((r) => r.errors === 0);
  console.log(
    `goal: search p50 within ${GOAL_FACTOR}x of the trivial route: ${ok ? "met" : "NOT met"} (${(search.p50 / base).toFixed(2)}x)`,
  );
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}
