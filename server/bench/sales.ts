import fs from "node:fs";
import crypto from "node:crypto";
import { startServer } from "../test/server";
import { DURATION_S, measure, percentile, printResults, serverCpuMs, watchServer } from "./measure";

// One hot auction: 50 bidders bid as fast as their answers come back, each bid judged against
// the one before it. Beside the trivial route, in one run: bids per second, p50 and p99 of a
// bid, and a check of the result that no accepted bid was lost or taken out of order.
const BIDDERS = 50;

const server = await startServer({
  LOG_LEVEL: "warn",
  QUORVEL_MAIL_LIMIT: "100000",
  QUORVEL_SIGNIN_LIMIT: "100000",
  QUORVEL_SIGNIN_CLIENT_LIMIT: "100000",
});
watchServer(server.pid);

async function call<T>(path: string, token: string | null, body?: unknown, key?: string) {
  const res = await fetch(`${server.url}${path}`, {
    method: body === undefined ? "GET" : "POST",
    headers: {
      "content-type": "application/json",
      ...(token ? { authorization: `Bearer ${token}` } : {}),
      ...(key ? { "idempotency-key": key } : {}),
    },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return { status: res.status, body: (await res.json()) as T };
}

async function user(name: string) {
  const answer = await call<{ token: string }>("/v1/auth/sign-up/email", null, {
    name,
    email: `${name}@example.com`,
    password: "bench password 1",
    username: name,
  });
  return answer.body.token;
}

try {
  const seller = await user("bench_seller");
  // One at a time: the server hashes only a few passwords at once.
  const bidders: string[] = [];
  for (let i = 0; i < BIDDERS; i++) bidders.push(await user(`bench_bidder_${i}`));
  const copy = await call<{ copy: { id: string } }>("/v1/inventory/copies", seller, {
    itemId: "swsh3.5-1",
    variant: "holo",
    quantity: 1,
  });
  const offer = await call<{ id: string }>("/v1/offers", seller, {
    title: "Hot auction",
    amount: 100,
    currency: "PHP",
    delivery: "both",
    lines: [{ copyId: copy.body.copy.id, quantity: 1 }],
    // Far from its end, so that no bid moves it.
    sale: {
      format: "auction",
      startBid: 1,
      increment: 1,
      endsAt: new Date(Date.now() + 20 * 86_400_000).toISOString(),
      payWithinHours: 24,
    },
  });
  const offerId = offer.body.id;

  const results = [await measure("GET /v1/health (trivial)", server.url, [{ method: "GET", path: "/v1/health" }])];

  // Every bidder bids the lowest amount it believes is enough; losing the race is a refusal
  // (bid_too_low or already_highest), which is the rule working, not an error.
  let minimum = 100;
  const times: number[] = [];
  let accepted = 0;
  let refused = 0;
  let failed = 0;
  const cpuBefore = serverCpuMs();
  const end = Date.now() + DURATION_S * 1000;
  await Promise.all(
    bidders.map(async (token) => {
      while (Date.now() < end) {
        const started = performance.now();
        const res = await call<{
          sale?: { auction: { nextMinBidMinor: number } };
          error?: { code: string; details?: { minBidMinor?: number } };
        }>(`/v1/offers/${offerId}/bid`, token, { amount: minimum / 100 }, crypto.randomUUID());
        times.push(performance.now() - started);
        if (res.status === 200) {
          accepted += 1;
          minimum = Math.max(minimum, res.body.sale!.auction.nextMinBidMinor);
        } else if (res.body.error?.code === "bid_too_low" || res.body.error?.code === "already_highest") {
          refused += 1;
          minimum = Math.max(minimum, res.body.error.details?.minBidMinor ?? minimum);
        } else failed += 1;
      }
    }),
  );
  times.sort((a, b) => a - b);
  results.push({
    name: `POST bid, ${BIDDERS} bidders at once`,
    p50: percentile(times, 50),
    p99: percentile(times, 99),
    rps: times.length / DURATION_S,
    errors: failed,
    cpu: (serverCpuMs() - cpuBefore) / Math.max(1, times.length),
  });
  printResults(results);

  const history = await call<{ items: Array<{ type: string; amountMinor: number }> }>(
    `/v1/offers/${offerId}/history?order=asc&limit=100`,
    null,
  );
  const sale = await call<{ sale: { auction: { bidCount: number; currentBidMinor: number } } }>(
    `/v1/offers/${offerId}/sale`,
    null,
  );
  // The history keeps the last 100 entries read here; the count and the last bid cover the rest.
  const bids = history.body.items.filter((h) => h.type === "bid").map((h) => h.amountMinor);
  const outOfOrder = bids.filter((amount, i) => i > 0 && amount < bids[i - 1] + 100).length;
  const lost = accepted - sale.body.sale.auction.bidCount;
  console.log(
    `bids: ${times.length} sent, ${accepted} accepted (${(accepted / DURATION_S).toFixed(0)}/s), ${refused} refused as outbid, ${failed} failed; ` +
      `out of order: ${outOfOrder}; lost: ${lost}; final bid ${sale.body.sale.auction.currentBidMinor / 100}`,
  );
} finally {
  await server.stop();
  fs.rmSync(server.dataDir, { recursive: true, force: true });
}
