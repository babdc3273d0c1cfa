// The cost of the app's offline-aware fetch on a warm online request: the same cacheable
// request made through it and through the bare fetch, alternately, against a local server
// answering with a page of cards; the saved copy is written in the background, as in the app.
// Prints the median time per request of each and their ratio. Usage: tsx bench-offline-fetch.ts
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { createKeyValueStore } from "../src/lib/offline/kv-store";
import { createOffline } from "../src/lib/offline/offline";

const SAMPLES = 3000;

const page = JSON.stringify({
  items: Array.from({ length: 40 }, (_, i) => ({
    item: { id: `sv1-${i}`, name: `Card ${i}`, setName: "Scarlet & Violet", number: String(i), kind: "card" },
    quantity: 1 + (i % 3),
    tradeQuantity: 0,
    lots: 1,
    variants: ["normal"],
    valueUsd: 1.25 * i,
    lastAddedAt: "2026-12-01T10:00:00.000Z",
  })),
  nextCursor: "c40",
});
const server = createServer((_req, res) => {
  res.writeHead(200, { "content-type": "application/json" });
  res.end(page);
});
await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
const url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/v1/inventory/cards?sort=added&limit=40`;

const offline = createOffline({ store: createKeyValueStore({ indexedDB: null, localStorage: null }) });
await offline.setUser("bench-user");

async function once(fetcher: typeof fetch): Promise<number> {
  const start = performance.now();
  await (await fetcher(url, { method: "GET" })).json();
  return performance.now() - start;
}

const bare: typeof fetch = (...args) => fetch(...args);
// Warm both paths: connections, JIT, the saved copy's first write.
for (let i = 0; i < 100; i++) await once(i % 2 ? bare : offline.fetch);
await offline.settled();
// One request of each in turn, so that a busy machine slows both alike; the order flips each
// time so that neither always follows the other's background work.
const plain: number[] = [];
const wrapped: number[] = [];
for (let i = 0; i < SAMPLES; i++) {
  if (i % 2) {
    plain.push(await once(bare));
    wrapped.push(await once(offline.fetch));
  } else {
    wrapped.push(await once(offline.fetch));
    plain.push(await once(bare));
  }
}
await offline.settled();
const median = (xs: number[]) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]!;
const ratio = median(wrapped) / median(plain);
console.log(
  `offline fetch on a warm online request: ${(median(wrapped) * 1000).toFixed(0)} µs vs bare fetch ${(median(plain) * 1000).toFixed(0)} µs, ratio ${ratio.toFixed(3)} (goal ≤ 1.05)`,
);
server.close();
