import { openDatabase } from "../src/db/database";
import type { RunningServer } from "../test/server";
import { openOfferRows } from "./board";
import { authAnswer } from "@quorvel/domain";

// Board matches are measured against a busy board: this many open offers from this many
// sellers, each selling one card out of a pool, and a wishlist of this many of the pool's cards.
const OFFERS = 10_000;
const SELLERS = 20;
const POOL = 3_000;
const WISHED = 300;

async function call(url: string, token: string | null, body: unknown) {
  const res = await fetch(url, {
    method: "POST",
    headers: { "content-type": "application/json", ...(token ? { authorization: `Bearer ${token}` } : {}) },
    body: JSON.stringify(body),
  });
  if (!res.ok) throw new Error(`${url}: ${res.status} ${await res.text()}`);
  return (await res.json()) as Record<string, unknown>;
}

/** Fills the board and gives the bench user a wishlist; answers the wishlist's id. */
export async function seedBoard(server: RunningServer, token: string): Promise<{ wishlistId: string }> {
  const sellers: string[] = [];
  for (let i = 0; i < SELLERS; i++) {
    const up = authAnswer.parse(
      await call(`${server.url}/v1/auth/sign-up/email`, null, {
        name: `Seller ${i}`,
        email: `seller${i}@example.com`,
        password: "bench password 1",
        username: `bench_seller_${i}`,
      }),
    );
    sellers.push(up.user.id);
  }
  const { db } = openDatabase(server.dataDir);
  try {
    const pool = await db
      .selectFrom("items")
      .select(["id", "variants"])
      .where("kind", "=", "card")
      .orderBy("id")
      .limit(POOL)
      .execute();
    // Offers are written straight to the tables: making ten thousand through the routes
    // would take longer than the measurement.
    await db.transaction().execute(async (trx) => {
      for (let start = 0; start < OFFERS; start += 500) {
        const offers = [];
        const lines = [];
        for (let i = start; i < Math.min(OFFERS, start + 500); i++) {
          const item = pool[(i * 7919) % pool.length];
          const { offer, line } = openOfferRows({
            sellerId: sellers[i % SELLERS],
            itemId: item.id,
            variant: (JSON.parse(item.variants) as string[])[0] ?? "normal",
            title: `Offer ${i}`,
            amount: 100 + (i % 900),
            at: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
          });
          offers.push(offer);
          lines.push(line);
        }
        await trx.insertInto("offers").values(offers).execute();
        await trx.insertInto("offer_lines").values(lines).execute();
      }
    });
    const list = await call(`${server.url}/v1/wishlists`, token, { name: "Bench wants" });
    const wished = pool.filter((_, i) => i % (POOL / WISHED) === 0).slice(0, WISHED);
    const added = await call(`${server.url}/v1/wishlists/${list.id}/items/bulk`, token, {
      items: wished.map((w) => ({ itemId: w.id })),
    });
    if ((added.added as unknown[]).length !== WISHED) throw new Error("the bench wishlist is incomplete");
    return { wishlistId: list.id as string };
  } finally {
    await db.destroy();
  }
}
