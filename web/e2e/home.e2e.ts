import { randomUUID } from "node:crypto";
import { join } from "node:path";
import Database from "better-sqlite3";
import { describe, expect, inject, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

/** A new user past the first-run prompts, without cards. */
async function newCollector() {
  const { token, id } = await onboardedUser();
  return { token, id };
}

/** Nothing in the API creates notifications for a test, so they are written to the server's database. */
function notify(userId: string, notes: Array<{ type: string; data: Record<string, unknown> }>) {
  const db = new Database(join(inject("dataDir"), "quorvel.sqlite"));
  try {
    const insert = db.prepare(
      "insert into notifications (id, user_id, type, data, read_at, created_at) values (?, ?, ?, ?, null, ?)",
    );
    for (const [i, n] of notes.entries())
      insert.run(randomUUID(), userId, n.type, JSON.stringify(n.data), new Date(Date.now() - i * 60_000).toISOString());
  } finally {
    db.close();
  }
}

describe("home screens", () => {
  it("shows a new collector the first steps, then the summary, badges and notifications once cards are added", async () => {
    const user = await newCollector();
    const { page, errors } = await signedIn(user.token);

    await page.goto(`${web}/dashboard`);
    await page.getByRole("heading", { name: "Start your collection" }).waitFor();
    await expect.poll(() => page.getByRole("listitem").filter({ hasText: "Add your copies" }).count()).toBe(1);
    await page.getByRole("link", { name: "Add cards" }).first().click();
    await page.waitForURL(`${web}/cards`);

    // Two of the five cards of one set, and a notification that leads to that set.
    await call("/v1/inventory/copies", user.token, { itemId: "ex5.5-1", variant: "normal", quantity: 3 });
    await call("/v1/inventory/copies", user.token, { itemId: "ex5.5-2", variant: "normal", quantity: 1 });
    const unseen = await call<{ items: Array<{ id: string }> }>("/v1/badges/unseen", user.token);
    await call("/v1/badges/seen", user.token, { ids: unseen.items.map((b) => b.id) });
    const setName = (await call<{ setName: string; name: string }>("/v1/catalog/items/ex5.5-2", null)).setName;
    notify(user.id, [
      { type: "completion_milestone", data: { setId: "ex5.5" } },
      { type: "welcome", data: {} },
    ]);

    await page.goto(`${web}/dashboard`);
    await page.getByRole("heading", { name: "Collection value" }).waitFor();
    expect(await page.getByTestId("collection-value").textContent()).toMatch(/\d/);
    const progress = page.getByRole("progressbar", { name: setName });
    expect(await progress.getAttribute("aria-valuetext")).toBe("2 of 5 cards");
    await page.getByRole("link", { name: /Unread notifications\s*2/ }).waitFor();
    await page
      .getByRole("link", { name: new RegExp(setName) })
      .filter({ has: progress })
      .click();
    await page.waitForURL(new RegExp(`${web}/sets/ex5\\.5`));

    await page.getByTestId("notifications-link").click();
    await page.waitForURL(`${web}/notifications`);
    expect(await page.getByTestId("notifications-count").textContent()).toBe("2");
    // The header's count can arrive before the list; wait for the list, then count it.
    const unread = page.locator('[data-testid="notification"][data-unread="true"]');
    await unread.nth(1).waitFor();
    expect(await unread.count()).toBe(2);
    await page.getByRole("button", { name: "Mark all as read" }).click();
    await page.getByTestId("notifications-count").waitFor({ state: "detached" });
    await page.getByText("All caught up").waitFor();
    expect(await page.locator('[data-testid="notification"][data-unread="true"]').count()).toBe(0);
    expect((await call<{ count: number }>("/v1/me/notifications/unread-count", user.token)).count).toBe(0);
    await page.getByRole("link", { name: "You reached a set completion milestone." }).click();
    await page.waitForURL(new RegExp(`${web}/sets/ex5\\.5`));

    await page.goto(`${web}/badges`);
    await page.getByText("1 of 8 earned").waitFor();
    expect(await page.getByTestId("badge-first_copy").getAttribute("data-earned")).toBe("true");
    expect(await page.getByTestId("badge-first_set").getAttribute("data-earned")).toBe("false");
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("marks new badges seen when the badges screen opens", async () => {
    const user = await newCollector();
    await call("/v1/inventory/copies", user.token, { itemId: "ex5.5-1", variant: "normal", quantity: 1 });
    const { page, errors } = await signedIn(user.token);
    await page.goto(`${web}/badges`);
    await page.getByTestId("badge-first_copy").getByText("New").waitFor();
    await expect
      .poll(async () => (await call<{ items: unknown[] }>("/v1/badges/unseen", user.token)).items)
      .toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
