import crypto from "node:crypto";
import fs from "node:fs";
import { afterAll, describe, expect, it } from "vitest";
import { openDatabase } from "../src/db/database";
import { api, signUp } from "./helpers";
import { type RunningServer, startServer } from "./server";

// An auction's end is work the server keeps in its database: a server that dies mid-auction
// still ends it, once it is back, with the winner's deal and everyone told.

let server: RunningServer | null = null;
afterAll(async () => {
  await server?.stop();
  if (server) fs.rmSync(server.dataDir, { recursive: true, force: true });
});

describe("an auction across a restart", () => {
  it("ends after the server was killed mid-auction", { timeout: 120_000 }, async () => {
    server = await startServer({ QUORVEL_MAIL_LIMIT: "1000" });
    const base = server.url;
    const [seller, a, b] = [await signUp({}, base), await signUp({}, base), await signUp({}, base)];
    const copy = await api("/v1/inventory/copies", {
      base,
      token: seller.token,
      body: { itemId: "swsh3.5-1", variant: "holo", quantity: 1 },
    });
    const offer = await api("/v1/offers", {
      base,
      token: seller.token,
      body: {
        title: "Venusaur V",
        amount: 100,
        currency: "PHP",
        delivery: "both",
        lines: [{ copyId: copy.body.copy.id, quantity: 1 }],
        sale: {
          format: "auction",
          startBid: 100,
          increment: 10,
          endsAt: new Date(Date.now() + 3_600_000).toISOString(),
          payWithinHours: 24,
        },
      },
    });
    expect(offer.status).toBe(201);
    const id = offer.body.id;
    for (const [user, amount] of [
      [a, 100],
      [b, 110],
    ] as const) {
      const res = await api(`/v1/offers/${id}/bid`, {
        base,
        token: user.token,
        body: { amount },
        headers: { "idempotency-key": crypto.randomUUID() },
      });
      expect(res.status).toBe(200);
    }
    await server.crash();

    // While the server is down the end passes: the auction's clock runs on without it.
    const { db } = openDatabase(server.dataDir, process.env.QUORVEL_TEST_DATABASE_URL || null);
    const past = new Date(Date.now() - 1000).toISOString();
    await db.updateTable("sales").set({ ends_at: past }).where("offer_id", "=", id).execute();
    const job = await db
      .selectFrom("scheduled_jobs")
      .selectAll()
      .where("key", "=", `sale-end:${id}`)
      .executeTakeFirst();
    expect(job).toBeTruthy();
    await db.updateTable("scheduled_jobs").set({ run_at: past }).where("key", "=", `sale-end:${id}`).execute();
    await db.destroy();

    server = await startServer({ QUORVEL_MAIL_LIMIT: "1000" }, server.dataDir);
    let sale = null;
    for (let i = 0; i < 100; i++) {
      sale = (await api(`/v1/offers/${id}/sale`, { base: server.url, token: b.token })).body.sale;
      if (sale.viewer.my.status === "won") break;
      await new Promise((r) => setTimeout(r, 100));
    }
    expect(sale.phase).toBe("ended");
    expect(sale.viewer.my.claims[0]).toMatchObject({ status: "won", amountMinor: 11000 });
    expect(sale.viewer.my.claims[0].dealId).toBeTruthy();
    const notes = await api("/v1/me/notifications", { base: server.url, token: a.token });
    expect(notes.body.items.map((n: { type: string }) => n.type)).toContain("sale_lost");
    const { db: after } = openDatabase(server.dataDir, process.env.QUORVEL_TEST_DATABASE_URL || null);
    expect(await after.selectFrom("scheduled_jobs").selectAll().execute()).toEqual([]);
    await after.destroy();
  });
});
