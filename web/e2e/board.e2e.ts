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

describe("deal requests", () => {
  it("lets a buyer request a deal that the seller sees live and accepts", async () => {
    const seller = await sellerWithOffers();
    const buyer = await onboardedUser();
    const s = await signedIn(seller.token);
    const b = await signedIn(buyer.token);

    // The seller looks at the offer: their own actions, and no requests yet.
    await s.page.goto(`${web}/board/offers/${seller.single}`);
    await s.page.getByRole("button", { name: "Bump" }).waitFor();
    await s.page.getByText("No requests yet.").waitFor();

    // The buyer asks for both copies at a lower price.
    await b.page.goto(`${web}/board/offers/${seller.single}`);
    await b.page.getByRole("button", { name: "Request a deal" }).click();
    const dialog = b.page.getByRole("dialog");
    await dialog.getByLabel("Quantity").fill("2");
    await dialog.getByLabel("Your price for everything (PHP)").fill("800");
    await dialog.getByLabel("Delivery").selectOption("meetup");
    await dialog.getByLabel("Note to the seller").fill("Trinoma on Saturday?");
    await dialog.getByRole("button", { name: "Send request" }).click();
    await b.page.getByText("Request sent.", { exact: true }).waitFor();

    // Without a reload the seller's bell counts it and the request shows on the offer.
    await s.page.getByTestId("notifications-count").filter({ hasText: "1" }).waitFor();
    const request = s.page.getByTestId("proposal").filter({ hasText: "Trinoma on Saturday?" });
    await request.getByText("Your answer").waitFor();
    await s.page.getByTestId("notifications-link").click();
    // The live notice says the same; the list's row is the one that leads to the offer.
    await s.page
      .getByTestId("notification")
      .filter({ hasText: "You received a deal request." })
      .getByRole("link")
      .click();
    await s.page.waitForURL(`${web}/board/offers/${seller.single}`);
    await request.getByRole("button", { name: "Accept" }).click();
    await s.page.getByText("Deal created. It now waits for confirmation.", { exact: true }).waitFor();
    await request.getByText("Accepted").waitFor();

    // The buyer hears back live as well.
    await b.page.getByTestId("notifications-count").filter({ hasText: "1" }).waitFor();
    const deal = await call<{ items: Array<{ status: string }> }>(`/v1/offers/${seller.single}/requests`, buyer.token);
    expect(deal.items.map((p) => p.status)).toEqual(["accepted"]);
    expect(s.errors).toEqual([]);
    expect(b.errors).toEqual([]);
    await s.page.context().close();
    await b.page.context().close();
  });

  it("lets the seller bump, close and relist an offer and copy its Facebook post", async () => {
    const seller = await sellerWithOffers();
    const { page } = await signedIn(seller.token);
    await page.goto(`${web}/board/offers/${seller.single}`);
    // Just listed: a bump has to wait a day.
    await page.getByRole("button", { name: "Bump" }).click();
    await page.getByText("You can bump an offer once a day. Try again later.").waitFor();

    await page.getByRole("button", { name: "Close offer" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Close offer" }).click();
    await page.getByText("Offer closed.", { exact: true }).waitFor();
    await page.getByRole("button", { name: "Relist" }).click();
    await page.getByText("Offer is active again", { exact: true }).waitFor();

    await page.getByRole("link", { name: "Facebook post" }).click();
    await page.waitForURL(`${web}/facebook-post?offerId=${seller.single}`);
    const text = page.getByLabel("Post text");
    await expect.poll(() => text.inputValue()).toContain("WTS: Venusaur V");
    await page.getByLabel("Language").selectOption("fil");
    await expect.poll(() => text.inputValue()).toContain("Binebenta: Venusaur V");
    await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await page.getByRole("button", { name: "Copy to clipboard" }).click();
    await page.getByText("Copied. Paste it into your Facebook group.", { exact: true }).waitFor();
    await page.context().close();
  });

  it("lets the seller edit every field of an offer and add a real photo, refusing a renamed non-image", async () => {
    const seller = await sellerWithOffers();
    const { page } = await signedIn(seller.token);
    await page.goto(`${web}/board/offers/${seller.single}`);
    await page.getByRole("button", { name: "Edit" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Title").fill("Venusaur V, sleeved");
    await dialog.getByLabel("Copies for sale").fill("1");
    await dialog.getByRole("radio", { name: "Meetup", exact: true }).check();
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.getByText("Offer saved.", { exact: true }).waitFor();
    await page.getByRole("heading", { name: "Venusaur V, sleeved" }).waitFor();
    const saved = await call<{ quantity: number; delivery: string }>(`/v1/offers/${seller.single}`, null);
    expect(saved).toMatchObject({ quantity: 1, delivery: "meetup" });

    await page.getByRole("button", { name: "Edit" }).click();
    const photos = page.getByRole("dialog").locator('input[type="file"]');
    await photos.setInputFiles({
      name: "front.jpg",
      mimeType: "image/jpeg",
      buffer: Buffer.from(GREEN_JPEG, "base64"),
    });
    await page.getByText("Photos added.", { exact: true }).waitFor();
    await photos.setInputFiles({
      name: "card.jpg",
      mimeType: "image/jpeg",
      buffer: Buffer.from("not a picture at all"),
    });
    await page.getByText("This file could not be read as a photo. Save it as JPEG and try again.").waitFor();
    await page.keyboard.press("Escape");
    const shown = page.getByRole("img", { name: "Photo 1 of 1" });
    await shown.waitFor();
    await expect.poll(() => shown.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(24);
    await page.context().close();
  });
});

/** A real 24×16 JPEG, as a camera would send one (without the camera's size). */
const GREEN_JPEG =
  "/9j/2wBDAAYEBQYFBAYGBQYHBwYIChAKCgkJChQODwwQFxQYGBcUFhYaHSUfGhsjHBYWICwgIyYnKSopGR8tMC0oMCUoKSj/2wBDAQcHBwoIChMKChMoGhYaKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCgoKCj/wAARCAAQABgDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAb/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFgEBAQEAAAAAAAAAAAAAAAAAAAUG/8QAFBEBAAAAAAAAAAAAAAAAAAAAAP/aAAwDAQACEQMRAD8AlwEdiAAH/9k=";
