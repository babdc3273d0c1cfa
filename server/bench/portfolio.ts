import fs from "node:fs";
import { startServer } from "../test/server";
import { benchUser, measure, percentile, printResults, type Result, watchServer } from "./measure";

// Collection import and portfolio history at their sizes: a 10,000-row export previewed,
// matched and committed; then the two-year value history of a collection of 5,000 copies
// acquired over those two years, read beside a route that does no work, in the same run.
const IMPORT_ROWS = 10_000;
const HISTORY_COPIES = 5_000;
const TIMED_RUNS = 5;
const HISTORY_RATE = 2;
const SETS = ["base1", "base2", "base3", "base4", "base5", "sv01", "sv02", "sv03", "sv03.5", "sv04", "swsh1", "swsh2"];
const DAY_MS = 86_400_000;

const server = await startServer({ LOG_LEVEL: "warn", QUORVEL_MAIL_LIMIT: "1000", QUORVEL_SIGNIN_LIMIT: "1000" });
watchServer(server.pid);
try {
  const caller =
    (auth: { authorization: string }) =>
    async <T>(path: string, body?: unknown): Promise<T> => {
      const res = await fetch(`${server.url}${path}`, {
        method: body === undefined ? "GET" : "POST",
        headers: { ...auth, ...(body === undefined ? {} : { "content-type": "application/json" }) },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
      return (await res.json()) as T;
    };
  const cards: Array<{ name: string; set: string; number: string }> = [];
  for (const id of SETS) {
    const res = await fetch(`${server.url}/v1/catalog/sets/${id}`);
    if (!res.ok) continue;
    const set = (await res.json()) as { name: string; cards: Array<{ name: string; number: string | null }> };
    for (const c of set.cards) if (c.number) cards.push({ name: c.name, set: set.name, number: c.number });
  }
  const now = Date.now();
  /** An export of `rows` lines, acquired evenly over the last two years at prices paid in pesos. */
  const exportOf = (rows: number) =>
    [
      "Quantity,Name,Set,Card Number,Condition,Price Paid,Date Bought",
      ...Array.from({ length: rows }, (_, i) => {
        const card = cards[i % cards.length]!;
        const day = new Date(now - ((i * 730) / rows) * DAY_MS).toISOString().slice(0, 10);
        return `1,"${card.name}","${card.set}",${card.number},${["NM", "LP", "MP"][i % 3]},"₱${(50 + (i % 400)).toFixed(2)}",${day}`;
      }),
    ].join("\n");

  const times = async (runs: number, step: () => Promise<unknown>) => {
    const taken: number[] = [];
    for (let i = 0; i < runs; i++) {
      const started = performance.now();
      await step();
      taken.push(performance.now() - started);
    }
    return taken.sort((a, b) => a - b);
  };
  const line = (name: string, taken: number[]) =>
    `${name.padEnd(40)} p50 ${percentile(taken, 50).toFixed(0)} ms, max ${taken[taken.length - 1]!.toFixed(0)} ms (${taken.length} runs)`;

  const importer = caller(await benchUser(server.url, "bench_import"));
  const big = exportOf(IMPORT_ROWS);
  const file = { filename: "big.csv", content: big, currency: "PHP" };
  const preview = await times(TIMED_RUNS, () =>
    importer("/v1/imports/preview/mapping", { filename: file.filename, content: file.content }),
  );
  const created: string[] = [];
  const create = await times(TIMED_RUNS, async () => {
    const answer = await importer<{ id: string; counts: { matched: number; check: number } }>("/v1/imports", file);
    created.push(answer.id);
    if (answer.counts.matched + answer.counts.check < IMPORT_ROWS * 0.95)
      throw new Error(`only ${answer.counts.matched} of ${IMPORT_ROWS} rows matched`);
  });
  // Each commit adds 10,000 copies to a fresh user, so that every run starts alike.
  const commit: number[] = [];
  for (let i = 0; i < 3; i++) {
    const user = caller(await benchUser(server.url, `bench_commit_${i}`));
    const { id } = await user<{ id: string }>("/v1/imports", file);
    commit.push(...(await times(1, () => user(`/v1/imports/${id}/commit`, { skipUnmatched: true }))));
  }
  commit.sort((a, b) => a - b);

  const collectorAuth = await benchUser(server.url, "bench_portfolio");
  const collector = caller(collectorAuth);
  const own = await collector<{ id: string }>("/v1/imports", { ...file, content: exportOf(HISTORY_COPIES) });
  const committed = await collector<{ addedCopies: number }>(`/v1/imports/${own.id}/commit`, { skipUnmatched: true });
  console.log(`import: ${IMPORT_ROWS} rows over ${cards.length} cards; portfolio: ${committed.addedCopies} copies`);

  const results: Result[] = [];
  results.push(await measure("trivial GET /v1/health", server.url, [{ method: "GET", path: "/v1/health" }]));
  results.push(
    await measure(
      `GET portfolio/history 2y at ${HISTORY_RATE}/s`,
      server.url,
      [{ method: "GET", path: "/v1/portfolio/history?range=2y", headers: collectorAuth }],
      { rate: HISTORY_RATE },
    ),
  );
  results.push(
    await measure(
      `GET portfolio/summary at ${HISTORY_RATE}/s`,
      server.url,
      [{ method: "GET", path: "/v1/portfolio/summary", headers: collectorAuth }],
      { rate: HISTORY_RATE },
    ),
  );
  printResults(results);
  console.log(line(`import preview (${IMPORT_ROWS} rows)`, preview));
  console.log(line(`import match and store (${IMPORT_ROWS} rows)`, create));
  console.log(line(`import commit (${IMPORT_ROWS} rows)`, commit));
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}
