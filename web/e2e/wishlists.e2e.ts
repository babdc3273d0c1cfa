import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

describe("decks and wishlists", () => {
  it("imports a deck list, wishlists the missing cards, sets a target price and finds them on the board", async () => {
    // Someone sells Venusaur V on the board.
    const seller = await onboardedUser();
    const copy = await call<{ copy: { id: string } }>("/v1/inventory/copies", seller.token, {
      itemId: "swsh3.5-1",
      variant: "holo",
      quantity: 2,
    });
    await call("/v1/offers", seller.token, {
      title: "Venusaur V for your deck",
      amount: 450,
      currency: "PHP",
      delivery: "both",
      lines: [{ copyId: copy.copy.id, quantity: 2 }],
    });

    const buyer = await onboardedUser();
    const { page, errors } = await signedIn(buyer.token);
    await page.goto(`${web}/decks/new`);
    await page.getByLabel("Deck name").fill("Grass");
    await page.getByLabel("Paste a deck list").fill("Pokémon: 3\n3 Venusaur V CPA 1\n1 Nowhere Card XYZ 9");
    await page.getByRole("button", { name: "Read the list" }).click();
    // The line we could not match is named, not dropped.
    await page.getByText("Line 3: 1 Nowhere Card XYZ 9").waitFor();
    await page.getByRole("button", { name: "Add 3 cards to the deck" }).click();
    await page.getByTestId("deck-analysis").getByText("3 / 60 cards").waitFor();
    await page.getByRole("button", { name: "Save deck" }).click();

    await page.getByRole("heading", { name: "Grass", level: 1 }).waitFor();
    await page.getByText("Missing 3").waitFor();
    await page.getByRole("button", { name: "Wishlist the missing cards" }).click();
    await page.getByRole("button", { name: "Open wishlist" }).click();

    await page.getByRole("heading", { name: "Grass", level: 1 }).waitFor();
    const row = page.getByTestId("wish-row").filter({ hasText: "Venusaur V" });
    await row.getByText("Owned 0 of 3").waitFor();
    await row.getByLabel(/Target price/).fill("300");
    await row.getByLabel(/Target price/).press("Enter");
    await row.getByTestId("wish-alert").waitFor();

    await page.getByRole("link", { name: "On the board" }).click();
    await page.getByTestId("board-match").getByText("Venusaur V for your deck").waitFor();

    // The card's tile in the catalogue shows it is wished.
    await page.goto(`${web}/cards?q=${encodeURIComponent("Venusaur V")}`);
    const heart = page.getByRole("button", { name: "Remove Venusaur V from your wishlists" }).first();
    await heart.waitFor();
    expect(await heart.getAttribute("aria-pressed")).toBe("true");
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
