import fs from "node:fs";
import autocannon from "autocannon";
import { WebSocket } from "ws";
import { startServer } from "../test/server";
import { benchUser, measure, printResults, type Result, watchServer } from "./measure";
import { seedConversations } from "./social";
import { seedBoard } from "./wants";

// Latency of the catalogue and session routes beside a route that does no work, measured in
// the same run at a fixed rate so that the figures compare the server's work, not the machine.
const SEARCH_GOAL = 3;
// A search nobody asked before runs the whole ranking; it may take this much longer.
const UNCACHED_SEARCH_GOAL = 6;
// Every read route's p50 stays within this factor of the trivial route's.
const READ_GOAL = 5;
// A flood of realtime frames from one user may slow others' requests at most this much.
const FLOOD_GOAL = 2;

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
watchServer(server.pid);
try {
  const auth = await benchUser(server.url, "bench_user");
  const token = auth.authorization.slice("Bearer ".length);
  // Read as the web view reads: it always offers to take compressed answers.
  const get = (path: string): autocannon.Request => ({
    method: "GET",
    path,
    headers: { ...auth, "accept-encoding": "gzip, deflate, br" },
  });
  const json = async <T>(path: string, init: RequestInit = {}) =>
    (await (await fetch(`${server.url}${path}`, { ...init, headers: { ...auth, ...init.headers } })).json()) as T;

  // Warm up the search index, the statement caches and the JIT before measuring.
  await autocannon({ url: `${server.url}/v1/catalog/search?q=pikachu`, connections: 4, amount: 500 });

  // A collection of a hundred different cards and products, some in several copies, an inbox
  // with unread conversations, and the board as the seed leaves it.
  const owned = await json<{ items: Array<{ id: string; variants: string[]; setId: string | null }> }>(
    "/v1/catalog/browse",
    { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ limit: 100 }) },
  );
  for (const [i, item] of owned.items.entries()) {
    await fetch(`${server.url}/v1/inventory/copies`, {
      method: "POST",
      headers: { ...auth, "content-type": "application/json" },
      body: JSON.stringify({ itemId: item.id, variant: item.variants[0] ?? "normal", quantity: 1 + (i % 3) }),
    });
  }
  const chat = await seedConversations(server);
  const board = await json<{ items: Array<{ id: string }> }>("/v1/offers?limit=30");
  const item = owned.items[0];
  const setId = owned.items.find((i) => i.setId)?.setId ?? "base1";

  const trivial = await measure("trivial GET /v1/health", server.url, [{ method: "GET", path: "/v1/health" }]);
  const search = await measure(
    "GET /v1/catalog/search",
    server.url,
    SEARCH_TERMS.map((q) => ({ method: "GET", path: `/v1/catalog/search?q=${encodeURIComponent(q)}&limit=30` })),
  );
  // Every request a search not asked before: a term with a card number (or a misspelling),
  // so neither the ranked-id cache nor the page cache can answer it.
  let unique = 0;
  const uncached = await measure("GET /v1/catalog/search uncached", server.url, [
    {
      method: "GET",
      setupRequest: (request) => {
        unique++;
        const term = SEARCH_TERMS[unique % SEARCH_TERMS.length];
        const q = unique % 3 === 0 ? `${term.slice(0, -1)}x${unique}` : `${term} ${unique}`;
        return { ...request, path: `/v1/catalog/search?q=${encodeURIComponent(q)}&limit=30` };
      },
    },
  ]);
  const reads: Array<[string, autocannon.Request[]]> = [
    [
      "POST /v1/catalog/browse",
      [
        { limit: 30 },
        { filter: { kind: "card", rarities: ["Rare Holo", "Holo Rare"] }, lang: "en", limit: 30 },
        { filter: { setIds: ["base1"] }, sort: "number", limit: 30 },
      ].map((body) => ({
        method: "POST",
        path: "/v1/catalog/browse",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(body),
      })),
    ],
    ["GET /v1/catalog/items/:id", [get(`/v1/catalog/items/${item.id}`)]],
    ["GET /v1/catalog/sets", [get("/v1/catalog/sets")]],
    ["GET /v1/catalog/sets/:id", [get(`/v1/catalog/sets/${setId}`)]],
    ["GET /v1/me", [get("/v1/me")]],
    ["GET /v1/meta", [get("/v1/meta")]],
    ["GET /v1/me/notifications", [get("/v1/me/notifications")]],
    ["GET /v1/me/milestones", [get("/v1/me/milestones")]],
    ["GET /v1/inventory/cards", [get("/v1/inventory/cards?limit=60")]],
    ["GET /v1/inventory/facets", [get("/v1/inventory/facets")]],
    ["GET /v1/offers", [get("/v1/offers?limit=30")]],
    ...(board.items[0]
      ? [["GET /v1/offers/:id", [get(`/v1/offers/${board.items[0].id}`)]] as [string, autocannon.Request[]]]
      : []),
    ["GET /v1/conversations", [get("/v1/conversations?limit=30")]],
    ["GET conversation messages", [get(`/v1/conversations/${chat.conversationId}/messages?limit=50`)]],
    ["GET .../unread-count", [get("/v1/conversations/unread-count")]],
    ["GET /v1/badges", [get("/v1/badges")]],
    ["GET /v1/dashboard", [get("/v1/dashboard")]],
  ];
  const results: Result[] = [trivial, search, uncached];
  for (const [name, requests] of reads) results.push(await measure(name, server.url, requests));

  // Throughput as connections grow: the same route flat out at 10 and at 50 connections.
  const scaling: Result[] = [];
  for (const connections of [10, 50])
    scaling.push(
      await measure(`GET /v1/me at ${connections} conns`, server.url, [get("/v1/me")], { connections, rate: null }),
    );

  // One user floods the realtime channel with typing frames (reconnecting whenever the server
  // closes the socket) while others read; their p50 is compared with the quiet one above.
  const idleMe = results.find((r) => r.name === "GET /v1/me")!;
  const flood = await typingFlood(server.url, token, chat.conversationId, () =>
    measure("GET /v1/me during a flood", server.url, [get("/v1/me")]),
  );

  // Board matches of a 300-card wishlist against 10,000 open offers.
  const wants = await seedBoard(server, token);
  results.push(
    await measure("GET wishlist board-matches", server.url, [
      { method: "GET", path: `/v1/wishlists/${wants.wishlistId}/board-matches`, headers: auth },
    ]),
  );

  const base = trivial.p50;
  printResults([...results, flood.result]);
  console.log(
    `flood: ${flood.frames} typing frames sent on ${flood.sockets} sockets, ${flood.refused} tickets refused`,
  );
  for (const r of scaling) console.log(`${r.name.padEnd(32)}\t${r.rps.toFixed(0)} req/s\tp50 ${r.p50.toFixed(3)} ms`);

  const errors = [...results, ...scaling, flood.result].every((r) => r.errors === 0);
  const verdict = (ok: boolean) => (ok && errors ? "met" : "NOT met");
  console.log(
    `goal: search p50 within ${SEARCH_GOAL}x of the trivial route: ${verdict(search.p50 <= SEARCH_GOAL * base)} (${(search.p50 / base).toFixed(2)}x)`,
  );
  console.log(
    `goal: uncached search p50 within ${UNCACHED_SEARCH_GOAL}x of the trivial route: ${verdict(uncached.p50 <= UNCACHED_SEARCH_GOAL * base)} (${(uncached.p50 / base).toFixed(2)}x)`,
  );
  const worst = results.reduce((a, b) => (b.p50 > a.p50 ? b : a));
  console.log(
    `goal: every read route's p50 within ${READ_GOAL}x: ${verdict(worst.p50 <= READ_GOAL * base)} (worst ${worst.name}, ${(worst.p50 / base).toFixed(2)}x)`,
  );
  console.log(
    `goal: no throughput drop from 10 to 50 connections: ${verdict(scaling[1].rps >= 0.95 * scaling[0].rps)} (${(scaling[1].rps / scaling[0].rps).toFixed(2)}x)`,
  );
  console.log(
    `goal: GET /v1/me p50 during a typing flood within ${FLOOD_GOAL}x of quiet: ${verdict(flood.result.p50 <= FLOOD_GOAL * idleMe.p50)} (${(flood.result.p50 / idleMe.p50).toFixed(2)}x)`,
  );
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}

/** Runs `during` while one socket after another sends typing frames as fast as it can. */
async function typingFlood(url: string, token: string, conversationId: string, during: () => Promise<Result>) {
  let running = true;
  let frames = 0;
  let sockets = 0;
  let refused = 0;
  const frame = JSON.stringify({ type: "typing", conversationId });
  const flooder = (async () => {
    while (running) {
      const answer = await fetch(`${url}/v1/realtime/ticket`, {
        method: "POST",
        headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
        body: "{}",
      });
      // Refused for reconnecting too often: ask again a moment later, as an attacker would.
      if (!answer.ok) {
        refused++;
        await new Promise((resolve) => setTimeout(resolve, 250));
        continue;
      }
      const ticket = (await answer.json()) as { ticket: string; path: string };
      sockets++;
      await new Promise<void>((resolve) => {
        const socket = new WebSocket(`${url.replace(/^http/, "ws")}${ticket.path}?ticket=${ticket.ticket}`);
        const send = () => {
          if (!running || socket.readyState !== WebSocket.OPEN) return;
          // As fast as the socket drains, without holding more than a little in its buffer.
          while (socket.bufferedAmount < 64 * 1024 && frames % 1000 !== 999) {
            socket.send(frame);
            frames++;
          }
          frames++;
          socket.send(frame);
          setImmediate(send);
        };
        socket.on("open", send);
        socket.on("close", () => resolve());
        socket.on("error", () => resolve());
        const stop = setInterval(() => {
          if (!running) {
            clearInterval(stop);
            socket.close();
          }
        }, 100);
      });
    }
  })();
  const result = await during();
  running = false;
  await flooder;
  return { result, frames, sockets, refused };
}
