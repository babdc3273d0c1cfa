import { describe, expect, it } from "vitest";
import { api, signUp } from "./helpers";
import { withDb } from "./db";
import { collectionVersion } from "../src/modules/inventory/repository";

const version = (userId: string) => withDb((db) => collectionVersion(db, userId));

describe("collection version", () => {
  it("moves with every change to the user's copies, and only the user's", async () => {
    const [owner, other] = [await signUp(), await signUp()];
    expect(await version(owner.id)).toBe(0);
    const add = () =>
      api("/v1/inventory/copies", { token: owner.token, body: { itemId: "ex5.5-1", variant: "normal", quantity: 2 } });
    const first = await add();
    expect(first.status).toBe(201);
    const id = first.body.copy.id as string;
    let seen = await version(owner.id);
    expect(seen).toBeGreaterThan(0);
    const changes: Array<[string, () => Promise<{ status: number }>]> = [
      ["another add", add],
      ["adjust", () => api(`/v1/inventory/copies/${id}/adjust`, { token: owner.token, body: { delta: -1 } })],
      ["delete", () => api(`/v1/inventory/copies/${id}`, { method: "DELETE", token: owner.token })],
    ];
    for (const [step, change] of changes) {
      expect((await change()).status, step).toBeLessThan(300);
      const now = await version(owner.id);
      expect(now, step).toBeGreaterThan(seen);
      seen = now;
    }
    expect(await version(other.id)).toBe(0);
  });

  it("lets an account with copies be deleted", async () => {
    const user = await signUp();
    await api("/v1/inventory/copies", { token: user.token, body: { itemId: "ex5.5-2", variant: "normal" } });
    await withDb((db) => db.deleteFrom("users").where("id", "=", user.id).execute());
    expect(await version(user.id)).toBe(0);
  });

  it("shows a new copy in the badge progress and the dashboard at once", async () => {
    const user = await signUp();
    expect((await api("/v1/dashboard", { token: user.token })).body.totals.copies).toBe(0);
    await api("/v1/badges", { token: user.token });
    await api("/v1/inventory/copies", { token: user.token, body: { itemId: "ex5.5-3", variant: "normal" } });
    const badges = (await api("/v1/badges", { token: user.token })).body.items.map((b: { id: string }) => b.id);
    expect(badges).toContain("first_copy");
    expect((await api("/v1/dashboard", { token: user.token })).body.totals.copies).toBe(1);
  });
});
