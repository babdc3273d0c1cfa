import fs from "node:fs";
import { startServer } from "../test/server";
import { benchUser, measure, percentile, printResults, type Result, watchServer } from "./measure";

// A large binder: 1,000 planned pockets (40 pages of 5 × 5) with 600 copies placed. Its pages
// are read beside a route that does no work, in the same run; a fill of a 250-card set is
// timed on fresh binders one after another.
const FILL_SET = "sv08";
const FILL_RUNS = 15;
const WHOLE_RATE = 10;

const server = await startServer({ LOG_LEVEL: "warn", QUORVEL_MAIL_LIMIT: "1000", QUORVEL_SIGNIN_LIMIT: "1000" });
watchServer(server.pid);
try {
  const auth = await benchUser(server.url, "bench_binders");
  const call = async <T>(path: string, body?: unknown, method = body === undefined ? "GET" : "POST"): Promise<T> => {
    const res = await fetch(`${server.url}${path}`, {
      method,
      headers: { ...auth, ...(body === undefined ? {} : { "content-type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${method} ${path}: ${res.status} ${await res.text()}`);
    return (await res.json()) as T;
  };

  const binder = await call<{ id: string }>("/v1/binders", { name: "Big", pageRows: 5, pageCols: 5, pageCount: 40 });
  const filled = await call<{ added: number }>(`/v1/binders/${binder.id}/slots/fill`, { source: "series", id: "sv" });
  type Slot = { itemId: string; variant: string };
  const pages = await call<{ pages: Array<{ slots: Slot[] }> }>(`/v1/binders/${binder.id}/pages`);
  const slots = pages.pages.flatMap((p) => p.slots);
  for (const s of slots.slice(0, 600))
    await call("/v1/inventory/copies", { itemId: s.itemId, variant: s.variant, quantity: 1 });
  const sorted = await call<{ placements: unknown[] }>(`/v1/binders/${binder.id}/sort-in`, { dryRun: false });
  console.log(`binder: ${filled.added} planned pockets, ${sorted.placements.length} placed copies`);

  const results: Result[] = [];
  results.push(await measure("trivial GET /v1/health", server.url, [{ method: "GET", path: "/v1/health" }]));
  // The whole binder is one answer of some 600 KB; the binder page no longer reads it, but it
  // stays as the figure to compare with, at a rate it can serve, so that the figure is its own
  // time, not a queue's.
  results.push(
    await measure(
      `GET pages (all 40) at ${WHOLE_RATE}/s`,
      server.url,
      [{ method: "GET", path: `/v1/binders/${binder.id}/pages`, headers: auth }],
      { rate: WHOLE_RATE },
    ),
  );
  results.push(
    await measure("GET pages (one spread)", server.url, [
      { method: "GET", path: `/v1/binders/${binder.id}/pages?from=20&to=21`, headers: auth },
    ]),
  );
  // What the binder page reads as the collector turns pages: four pages at a time.
  results.push(
    await measure("GET pages (four, as the page reads them)", server.url, [
      { method: "GET", path: `/v1/binders/${binder.id}/pages?from=20&to=23`, headers: auth },
    ]),
  );
  results.push(await measure("GET /v1/binders", server.url, [{ method: "GET", path: "/v1/binders", headers: auth }]));

  const fills: number[] = [];
  for (let i = 0; i < FILL_RUNS; i++) {
    const fresh = await call<{ id: string }>("/v1/binders", { name: `Fill ${i}` });
    const started = performance.now();
    const result = await call<{ added: number }>(`/v1/binders/${fresh.id}/slots/fill`, { source: "set", id: FILL_SET });
    fills.push(performance.now() - started);
    if (result.added < 250) throw new Error(`the fill planned only ${result.added} cards`);
  }
  fills.sort((a, b) => a - b);

  printResults(results);
  console.log(
    `fill of set ${FILL_SET} (${FILL_RUNS} fresh binders, one at a time): p50 ${percentile(fills, 50).toFixed(1)} ms, max ${fills[fills.length - 1].toFixed(1)} ms`,
  );
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}
