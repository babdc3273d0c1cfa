import autocannon from "autocannon";
import { openDatabase } from "../src/db/database";
import { createDeal } from "../src/modules/deals/repository";
import { startServer, type RunningServer } from "../test/server";
import { percentile } from "./measure";

// Deal steps under load beside a route that does no work, in one run: 100 deals take a step
// at the same moment, each step sent twice at once, first the seller's "we met" and then the
// buyer's, which completes every deal. The rows say whether any step was lost or doubled.
const DEALS = 100;

async function call<T>(server: RunningServer, path: string, token: string | null, body?: unknown) {
  const started = performance.now();
  const res = await fetch(`${server.url}${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const answer = (await res.json()) as T;
  return { status: res.status, answer, ms: performance.now() - started };
}

async function user(server: RunningServer, name: string) {
  const { answer } = await call<{ token: string; user: { id: string } }>(server, "/v1/auth/sign-up/email", null, {
    name,
    email: `${name}@example.com`,
    password: "bench password 1",
    username: name,
  });
  return { token: answer.token, id: answer.user.id };
}

/** Every deal's step sent twice at once; answers the times and how many were not 200. */
async function burst(server: RunningServer, ids: string[], step: string, token: string) {
  const sent = await Promise.all(
    ids.flatMap((id) => [0, 1].map(() => call(server, `/v1/deals/${id}/${step}`, token, {}))),
  );
  const times = sent.map((s) => s.ms).sort((a, b) => a - b);
  return {
    p50: percentile(times, 50),
    p99: percentile(times, 99),
    failed: sent.filter((s) => s.status !== 200).length,
  };
}

const server = await startServer({ LOG_LEVEL: "warn", QUORVEL_SIGNIN_LIMIT: "100000", QUORVEL_MAIL_LIMIT: "100000" });
const { db } = openDatabase(server.dataDir);
try {
  const seller = await user(server, "bench_deal_seller");
  const buyer = await user(server, "bench_deal_buyer");
  const copy = await call<{ copy: { id: string; itemId: string } }>(server, "/v1/inventory/copies", seller.token, {
    itemId: "swsh3.5-1",
    variant: "holo",
    quantity: DEALS,
  });
  const ids: string[] = [];
  for (let i = 0; i < DEALS; i++) {
    const row = await db.transaction().execute((trx) =>
      createDeal(trx, {
        proposalId: null,
        offerId: null,
        sellerId: seller.id,
        buyerId: buyer.id,
        deliveryMode: "meetup",
        total: 450,
        currency: "PHP",
        lines: [
          {
            offerId: "bench",
            copyId: copy.answer.copy.id,
            itemId: "swsh3.5-1",
            title: "Venusaur V",
            quantity: 1,
            unitPrice: 450,
          },
        ],
        requestedAt: new Date().toISOString(),
      }),
    );
    ids.push(row.id);
  }
  for (const id of ids) await call(server, `/v1/deals/${id}/confirm`, buyer.token, {});

  await autocannon({ url: `${server.url}/v1/health`, connections: 4, amount: 300 });
  const trivialTimes: number[] = [];
  for (let i = 0; i < 200; i++) trivialTimes.push((await call(server, "/v1/health", null)).ms);
  trivialTimes.sort((a, b) => a - b);
  const met = await burst(server, ids, "met", seller.token);
  const completed = await burst(server, ids, "met", buyer.token);

  const events = await db
    .selectFrom("deal_events")
    .select(["type", (eb) => eb.fn.countAll<number>().as("n")])
    .where("deal_id", "in", ids)
    .groupBy("type")
    .execute();
  const count = (type: string) => Number(events.find((e) => e.type === type)?.n ?? 0);
  const bought = await db
    .selectFrom("copies")
    .select((eb) => eb.fn.sum<number>("quantity").as("n"))
    .where("user_id", "=", buyer.id)
    .executeTakeFirstOrThrow();
  const left = await db
    .selectFrom("copies")
    .select(["quantity", "reserved_quantity"])
    .where("id", "=", copy.answer.copy.id)
    .executeTakeFirst();
  const f = (n: number) => n.toFixed(2);
  console.log(
    `trivial route         p50 ${f(percentile(trivialTimes, 50))} ms  p99 ${f(percentile(trivialTimes, 99))} ms`,
  );
  console.log(`${DEALS} deals x2 "we met" p50 ${f(met.p50)} ms  p99 ${f(met.p99)} ms  non-200 ${met.failed}`);
  console.log(
    `${DEALS} deals x2 complete p50 ${f(completed.p50)} ms  p99 ${f(completed.p99)} ms  non-200 ${completed.failed}`,
  );
  console.log(
    `rows: met events ${count("met")} (want ${2 * DEALS}), completed events ${count("completed")} (want ${DEALS}), ` +
      `buyer copies ${Number(bought.n)} (want ${DEALS}), seller copy left ${left ? `${left.quantity}/${left.reserved_quantity}` : "none"} (want none)`,
  );
  const sound = count("met") === 2 * DEALS && count("completed") === DEALS && Number(bought.n) === DEALS && !left;
  if (!sound) {
    console.error("deal steps were lost or doubled");
    process.exitCode = 1;
  }
} finally {
  await db.destroy();
  await server.stop();
}
