import { describe, expect, it } from "vitest";
import { api, signUp } from "./helpers";
import { setUser, withDb } from "./db";

const cost = { label: "Map tiles", amount: 12.5, currency: "EUR", period: "month" };

describe("support costs", () => {
  it("are public, with amounts, currencies and a monthly total", async () => {
    const res = await api("/v1/support/costs");
    expect(res.status).toBe(200);
    expect(res.body.items.length).toBeGreaterThan(0);
    expect(res.body.items[0]).toMatchObject({
      id: expect.any(String),
      label: expect.any(String),
      amount: expect.any(Number),
      currency: expect.stringMatching(/^[A-Z]{3}$/),
    });
    expect(res.body).toMatchObject({ currency: "USD", period: "month", total: expect.any(Number) });
    expect((await api("/v1/support/costs?currency=XXX")).body.currency).toBe("USD");
  });

  it("are kept by admins only, and an ended cost leaves the page and stays ended", async () => {
    const [staff, moderator] = await Promise.all([signUp(), signUp()]);
    expect((await api("/v1/admin/support/costs", { token: moderator.token })).status).toBe(403);
    await setUser(moderator.id, { role: "moderator" });
    expect((await api("/v1/admin/support/costs", { token: moderator.token, body: cost })).body.error.code).toBe(
      "forbidden",
    );
    await setUser(staff.id, { role: "admin" });

    for (const body of [
      { ...cost, amount: -1 },
      { ...cost, currency: "euro" },
      { ...cost, period: "week" },
      { ...cost, extra: 1 },
      { label: "x" },
    ]) {
      expect((await api("/v1/admin/support/costs", { token: staff.token, body })).status).toBe(400);
    }
    const created = await api("/v1/admin/support/costs", { token: staff.token, body: cost });
    expect(created.status).toBe(201);
    const id = created.body.id;
    const listed = async () => (await api("/v1/support/costs")).body.items.find((c: { id: string }) => c.id === id);
    expect(await listed()).toMatchObject({ label: "Map tiles", amount: 12.5, currency: "EUR" });

    expect((await api(`/v1/admin/support/costs/${id}`, { method: "PATCH", token: staff.token, body: {} })).status).toBe(
      400,
    );
    const patched = await api(`/v1/admin/support/costs/${id}`, {
      method: "PATCH",
      token: staff.token,
      body: { amount: 14 },
    });
    expect(patched.body).toMatchObject({ amount: 14, label: "Map tiles" });

    expect((await api(`/v1/admin/support/costs/${id}/end`, { token: staff.token, body: {} })).body.endedAt).toEqual(
      expect.any(String),
    );
    expect(await listed()).toBeUndefined();
    expect((await api(`/v1/admin/support/costs/${id}/end`, { token: staff.token, body: {} })).status).toBe(409);
    expect(
      (await api(`/v1/admin/support/costs/${id}`, { method: "PATCH", token: staff.token, body: { amount: 1 } })).status,
    ).toBe(409);
    expect((await api("/v1/admin/support/costs/nope/end", { token: staff.token, body: {} })).status).toBe(404);
    const all = (await api("/v1/admin/support/costs", { token: staff.token })).body.items;
    expect(all.find((c: { id: string }) => c.id === id)).toMatchObject({
      active: false,
      amount: 14,
      updatedBy: staff.id,
    });
  });
});

describe("tip prompt and own support", () => {
  it("waits for an established collector, goes away when put off and never shows to supporters", async () => {
    const user = await signUp();
    const prompt = async () => (await api("/v1/support/prompt", { token: user.token })).body;
    expect(await prompt()).toMatchObject({ show: false, reason: "new_account" });
    await setUser(user.id, { created_at: new Date(Date.now() - 60 * 86_400_000).toISOString() });
    expect(await prompt()).toMatchObject({ show: false, reason: "small_collection" });
    await api("/v1/inventory/copies", {
      token: user.token,
      body: { itemId: "ex5.5-1", variant: "normal", quantity: 30 },
    });
    expect(await prompt()).toMatchObject({ show: true, reason: null });

    expect((await api("/v1/support/prompt", { token: user.token, body: { action: "dismiss" } })).status).toBe(400);
    const later = await api("/v1/support/prompt", { token: user.token, body: { action: "later" } });
    expect(later.body).toMatchObject({
      show: false,
      reason: "snoozed",
      never: false,
      snoozedUntil: expect.any(String),
    });
    expect((await api("/v1/support/prompt", { token: user.token, body: { action: "never" } })).body).toMatchObject({
      show: false,
      reason: "declined",
      never: true,
    });

    expect((await api("/v1/support/me", { token: user.token })).body).toMatchObject({
      supporter: false,
      tipCount: 0,
      totals: [],
    });
    await withDb((db) =>
      db
        .insertInto("support_tips")
        .values([
          {
            id: `${user.id}-1`,
            user_id: user.id,
            amount: 2.5,
            currency: "USD",
            source: "google",
            created_at: "2026-01-01T00:00:00.000Z",
          },
          {
            id: `${user.id}-2`,
            user_id: user.id,
            amount: 1.25,
            currency: "USD",
            source: "apple",
            created_at: "2026-02-01T00:00:00.000Z",
          },
        ])
        .execute(),
    );
    expect((await api("/v1/support/me", { token: user.token })).body).toEqual({
      supporter: true,
      tipCount: 2,
      firstTipAt: "2026-01-01T00:00:00.000Z",
      lastTipAt: "2026-02-01T00:00:00.000Z",
      totals: [{ amount: 3.75, currency: "USD" }],
    });
    expect(await prompt()).toMatchObject({ show: false, reason: "supporter" });
  });
});
