import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

describe("Collections", () => {
  it("makes a collection from a set, counts copies as they are added and splits it into binders", async () => {
    const { token } = await onboardedUser();
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/collections`);
    await page.getByRole("heading", { name: "No collections yet" }).waitFor();
    await page.getByRole("main").getByRole("button", { name: "New collection" }).first().click();

    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Name", { exact: true }).fill("Fossil");
    await dialog.getByLabel("Set", { exact: true }).selectOption("base3");
    await dialog.getByText("62 cards, 0 owned").waitFor();
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.waitForURL(/\/collections\/[\w-]+(\?.*)?$/);
    const collectionId = new URL(page.url()).pathname.split("/").pop() as string;
    await page.getByRole("heading", { name: "Fossil" }).waitFor();
    await page.getByText("0 of 62").first().waitFor();

    // Two copies of one card and one of another: two cards of the set are owned.
    const set = await call<{ cards: Array<{ id: string; variants: string[] }> }>("/v1/catalog/sets/base3", null);
    for (const card of [set.cards[0], set.cards[0], set.cards[1]])
      await call("/v1/inventory/copies", token, { itemId: card.id, variant: card.variants[0], quantity: 1 });
    // The first-card badge is celebrated elsewhere; this test is not about it.
    const unseen = await call<{ items: Array<{ id: string }> }>("/v1/badges/unseen", token);
    if (unseen.items.length) await call("/v1/badges/seen", token, { ids: unseen.items.map((b) => b.id) });
    const milestones = await call<{ items: Array<{ id: string; seenAt: string | null }> }>("/v1/me/milestones", token);
    for (const reached of milestones.items.filter((x) => !x.seenAt))
      await call(`/v1/me/milestones/${reached.id}/seen`, token, {});
    await page.reload();
    await page.getByText("2 of 62").first().waitFor();
    await page.getByRole("link", { name: "Owned" }).click();
    await expect.poll(() => page.url()).toContain("tab=owned");

    // The sort is remembered for this collection and comes back when the page opens without one.
    await page.getByLabel("Sort").selectOption("name");
    await expect.poll(() => page.url()).toContain("sort=name");
    await page.goto(`${web}/collections/${collectionId}`);
    await expect.poll(() => page.url()).toContain("sort=name");

    await page.getByRole("button", { name: "Split into binders" }).click();
    const split = page.getByRole("dialog");
    // Fossil has no promos: a binder of promos would stay empty and is left out.
    await split.getByLabel("Promos in their own binder").uncheck();
    await split.getByText("Every card of this collection lands in exactly one binder.").waitFor();
    await split.getByRole("button", { name: /^Create 2 binders$/ }).click();
    await page.getByText("2 binders created").waitFor();
    const binders = await call<{ items: Array<{ name: string; collectionId: string | null; planned: number }> }>(
      "/v1/binders",
      token,
    );
    const made = binders.items.filter((b) => b.collectionId === collectionId);
    expect(made).toHaveLength(2);
    expect(made.reduce((n, b) => n + b.planned, 0)).toBe(62);

    // Every card now lies in exactly one binder.
    await page.getByRole("link", { name: "Not in a binder" }).click();
    await page.getByText("0 cards are in no binder").waitFor();
    expect(errors).toEqual([]);
  });
});
