import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

/** A seller set up through the API, past the first-run prompts, with one single offer and one bundle. */
async function sellerWithOffers() {
  const { token } = await onboardedUser();
  const copy = async (itemId: string, variant: string, quantity: number) =>
    (await call<{ copy: { id: string } }>("/v1/inventory/copies", token, { itemId, variant, quantity })).copy.id;
  const venusaur = await copy("swsh3.5-1", "holo", 2);
  const pikachu = await copy(
    "base1-58",
    (await call<{ variants: string[] }>("/v1/catalog/items/base1-58", null)).variants[0],
    1,
  );
  // Adding copies earns badges; their celebration is not what these tests are about.
  const unseen = await call<{ items: Array<{ id: string }> }>("/v1/badges/unseen", token);
  if (unseen.items.length) await call("/v1/badges/seen", token, { ids: unseen.items.map((b) => b.id) });
  const milestones = await call<{ items: Array<{ id: string; seenAt: string | null }> }>("/v1/me/milestones", token);
  for (const reached of milestones.items.filter((x) => !x.seenAt))
    await call(`/v1/me/milestones/${reached.id}/seen`, token, {});
  const base = { currency: "PHP", delivery: "both", paymentTags: ["gcash", "cash_meetup"] };
  const single = await call<{ id: string }>("/v1/offers", token, {
    ...base,
    title: "Venusaur V",
    amount: 450,
    lines: [{ copyId: venusaur, quantity: 2 }],
  });
  const bundle = await call<{ id: string }>("/v1/bundles", token, {
    ...base,
    title: "Grass starter bundle",
    amount: 1200,
    description: "Both sleeved.",
    lines: [
      { copyId: venusaur, quantity: 1 },
      { copyId: pikachu, quantity: 1 },
    ],
  });
  return { token, single: single.id, bundle: bundle.id };
}

describe("board offers", () => {
  it("sends an offer address of a bundle to the bundle page and the reverse, keeping the search", async () => {
    const seller = await sellerWithOffers();
    const { page, errors } = await signedIn(seller.token);

    await page.goto(`${web}/board/offers/${seller.bundle}?fb=post`);
    await page.waitForURL(`${web}/board/bundles/${seller.bundle}?fb=post`);
    await page.getByRole("heading", { name: "Grass starter bundle", level: 1 }).waitFor();
    await page.getByText("Both sleeved.").waitFor();
    // The seller may edit their bundle.
    await page.getByRole("link", { name: "Edit bundle" }).waitFor();

    await page.goto(`${web}/board/bundles/${seller.single}`);
    await page.waitForURL(`${web}/board/offers/${seller.single}`);
    await page.getByRole("heading", { name: "Venusaur V", level: 1 }).waitFor();
    expect(await page.getByRole("link", { name: "Edit bundle" }).count()).toBe(0);

    await page.goto(`${web}/board/offers/no-such-offer`);
    await page.getByRole("heading", { name: "Page not found" }).waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("lists the offers on the board and the seller's own by tab", async () => {
    const seller = await sellerWithOffers();
    const { page } = await signedIn(seller.token);
    await page.goto(`${web}/board?q=${encodeURIComponent("Grass starter")}`);
    await page
      .getByRole("link", { name: /Grass starter bundle/ })
      .first()
      .click();
    await page.waitForURL(`${web}/board/bundles/${seller.bundle}`);

    await call(`/v1/offers/${seller.single}/close`, seller.token, {});
    await page.goto(`${web}/board/mine`);
    // Tiles are titled by their offer; the bundle's card pictures name Venusaur V as well.
    await page.getByRole("heading", { name: "Grass starter bundle", exact: true }).waitFor();
    expect(await page.getByRole("heading", { name: "Venusaur V", exact: true }).count()).toBe(0);
    await page.getByRole("link", { name: "Closed", exact: true }).click();
    await page.waitForURL(`${web}/board/mine?tab=closed`);
    await page.getByRole("heading", { name: "Venusaur V", exact: true }).waitFor();
    await page.context().close();
  });
});
