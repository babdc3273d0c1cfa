import fs from "node:fs";
import { openDatabase } from "../src/db/database";
import { startServer } from "../test/server";
import { benchUser, measure, printResults, type Result, watchServer } from "./measure";

// Coverage of a rule collection of about 500 cards for a user with 5,000 copies (half of them
// of the collection's cards), beside the trivial route in the same run. Goal: the coverage's
// p50 under 20 times the trivial route's. The copies are written straight to the database:
// adding 5,000 through the route would only time the set-up.
const COPIES = 5000;
const COLLECTION_CARDS = 500;
const WHOLE_RATE = 5;

const server = await startServer({ LOG_LEVEL: "warn", QUORVEL_MAIL_LIMIT: "1000", QUORVEL_SIGNIN_LIMIT: "1000" });
watchServer(server.pid);
try {
  const auth = await benchUser(server.url, "bench_collections");
  const call = async <T>(path: string, body?: unknown): Promise<T> => {
    const res = await fetch(`${server.url}${path}`, {
      method: body === undefined ? "GET" : "POST",
      headers: { ...auth, ...(body === undefined ? {} : { "content-type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!res.ok) throw new Error(`${path}: ${res.status} ${await res.text()}`);
    return (await res.json()) as T;
  };

  // The newest English sets until they hold some 500 cards.
  const { items: sets } = await call<{ items: Array<{ id: string; cardCount: number }> }>(
    "/v1/catalog/sets?lang=en&type=main",
  );
  const setIds: string[] = [];
  let cards = 0;
  for (const s of sets) {
    if (cards >= COLLECTION_CARDS) break;
    setIds.push(s.id);
    cards += s.cardCount;
  }
  const collection = await call<{ id: string; progress: { total: number } }>("/v1/collections", {
    name: "Bench",
    rules: [{ setIds }],
    langFilter: "en",
  });

  const { db } = openDatabase(server.dataDir);
  const me = await db
    .selectFrom("users")
    .select("id")
    .where("username", "=", "bench_collections")
    .executeTakeFirstOrThrow();
  const wanted = await db
    .selectFrom("items")
    .select(["id", "variants"])
    .where("set_id", "in", setIds)
    .where("language", "=", "en")
    .where("kind", "=", "card")
    .execute();
  const others = await db
    .selectFrom("items")
    .select(["id", "variants"])
    .where("set_id", "not in", setIds)
    .where("kind", "=", "card")
    .limit(20_000)
    .execute();
  const now = new Date().toISOString();
  const rows = Array.from({ length: COPIES }, (_, i) => {
    const pool = i % 2 === 0 ? wanted : others;
    const item = pool[(i * 7919) % pool.length];
    return {
      id: `bench-copy-${i}`,
      user_id: me.id,
      item_id: item.id,
      variant: (JSON.parse(item.variants) as string[])[0] ?? "normal",
      language: "en",
      condition: "NM",
      sealed_condition: null,
      grader: null,
      grade: null,
      cert_number: null,
      acquired_how: "bought",
      acquired_at: null,
      purchase_price: null,
      purchase_currency: null,
      binder_id: null,
      note: null,
      quantity: 1,
      reserved_quantity: 0,
      trade_quantity: 0,
      created_at: now,
      updated_at: now,
    };
  });
  for (let i = 0; i < rows.length; i += 200)
    await db
      .insertInto("copies")
      .values(rows.slice(i, i + 200))
      .execute();
  await db.destroy();
  const coverage = await call<{ owned: number; total: number }>(`/v1/collections/${collection.id}/coverage`);
  console.log(
    `collection: ${coverage.total} cards (sets ${setIds.join(", ")}), ${coverage.owned} owned; ${COPIES} copies`,
  );

  const results: Result[] = [];
  results.push(await measure("trivial GET /v1/health", server.url, [{ method: "GET", path: "/v1/health" }]));
  // The coverage answer carries every card of the collection and is read once when the page
  // opens; it is measured at a rate it can serve, so that the figure is its own time.
  results.push(
    await measure(
      `GET coverage at ${WHOLE_RATE}/s`,
      server.url,
      [{ method: "GET", path: `/v1/collections/${collection.id}/coverage`, headers: auth }],
      { rate: WHOLE_RATE },
    ),
  );
  results.push(
    await measure(
      `GET /v1/collections at ${WHOLE_RATE}/s`,
      server.url,
      [{ method: "GET", path: "/v1/collections", headers: auth }],
      { rate: WHOLE_RATE },
    ),
  );
  printResults(results);
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}
