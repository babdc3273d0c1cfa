import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

/** A collector past the first-run prompts, with no cards yet. */
async function collector() {
  return (await onboardedUser()).token;
}

// A one-pixel PNG: what the picture host answers in the test where it is reachable.
const PIXEL = Buffer.from(
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==",
  "base64",
);

describe("catalogue", () => {
  it("shows card pictures from the picture host, and the drawn face when a picture fails", async () => {
    const token = await collector();
    const { page, errors } = await signedIn(token);
    const asked: string[] = [];
    // This machine has no internet: the host is played by the test, first answering, then failing.
    let reachable = true;
    await page.route("https://assets.tcgdex.net/**", (route) => {
      asked.push(route.request().url());
      return reachable
        ? route.fulfill({ status: 200, contentType: "image/png", body: PIXEL })
        : route.fulfill({ status: 404, body: "" });
    });

    await page.goto(`${web}/items/base1-4?zoom=on`);
    const zoomed = page.getByRole("dialog", { name: "Charizard" });
    await zoomed.getByRole("img", { name: "Charizard" }).waitFor();
    expect(await zoomed.locator("img").getAttribute("src")).toBe("https://assets.tcgdex.net/en/base/base1/4/high.webp");
    await zoomed.locator('[data-picture="loaded"]').waitFor();

    reachable = false;
    await page.goto(`${web}/sets/base1`);
    await page.getByRole("heading", { name: "Base Set", level: 1 }).waitFor();
    // Failed pictures leave the drawn card face with the card's name and number in their place.
    const alakazam = page.getByRole("link", { name: /^Alakazam Base Set · #1 / });
    await alakazam.getByText("#1", { exact: true }).waitFor();
    // The grid asks for small pictures, and only for the tiles near the screen.
    expect(asked.some((u) => u === "https://assets.tcgdex.net/en/base/base1/1/low.webp")).toBe(true);
    expect(asked.some((u) => u.endsWith("/base1/102/low.webp"))).toBe(false);

    // A list row's thumbnail is too small for words: its fallback shows the number only.
    await call("/v1/inventory/copies", token, { itemId: "base1-4", variant: "holo:unlimited", quantity: 1 });
    await page.goto(`${web}/my-cards?view=list`);
    // Found by its text: the first card's badge celebration may be open over the list.
    const row = page.locator("li", { hasText: "Charizard" });
    await row.getByText("#4", { exact: true }).waitFor();
    expect(await row.locator('[aria-hidden="true"]').first().innerText()).toBe("#4");
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("finds a card, adds copies of it once, and counts them on its set page", async () => {
    const token = await collector();
    const { page, errors } = await signedIn(token);
    const posts: string[] = [];
    page.on("request", (r) => {
      if (r.method() === "POST" && r.url().endsWith("/v1/inventory/copies"))
        posts.push(r.headers()["idempotency-key"] ?? "");
    });

    await page.goto(`${web}/cards`);
    await page.getByRole("heading", { name: "Cards & products", level: 1 }).waitFor();
    const search = page.getByLabel("Search cards and products");
    await search.fill("Pikachu");
    // The search runs once typing pauses and is kept in the address; it takes every filter
    // as well and says how many cards it found.
    await page.waitForURL(/q=Pikachu/);
    await page
      .getByRole("link", { name: /^Pikachu / })
      .first()
      .waitFor();
    await page.getByLabel("Set", { exact: true }).selectOption("base1");
    await page.waitForURL((url) => url.searchParams.get("set") === "base1" && url.searchParams.get("q") === "Pikachu");
    await page.getByRole("link", { name: /^Pikachu Base Set · #58 / }).waitFor();
    await page
      .getByRole("status")
      .filter({ hasText: /^1 found$/ })
      .waitFor();
    await page.getByLabel("Set", { exact: true }).selectOption("");
    await page.waitForURL((url) => !url.searchParams.has("set"));
    await search.fill("");
    await page.waitForURL((url) => !url.search.includes("q="));
    await page.getByLabel("Set", { exact: true }).selectOption("base1");
    await page.getByLabel("Order").selectOption("number");
    // Two changes in quick succession both stay in the address.
    await page.waitForURL((url) => url.searchParams.get("sort") === "number");
    expect(new URL(page.url()).searchParams.get("set")).toBe("base1");
    await page.getByRole("link", { name: /^Alakazam Base Set · #1 / }).waitFor();
    expect(await page.getByRole("link", { name: /Base Set · #58/ }).count()).toBe(0);
    await page.getByRole("button", { name: "Load more" }).click();
    await page.getByRole("link", { name: /^Pikachu Base Set · #58 / }).click();
    await page.waitForURL(`${web}/items/base1-58`);
    await page.getByRole("heading", { name: "Pikachu", level: 1 }).waitFor();
    await page.getByText("You have no copies of this yet.").waitFor();
    await page.getByRole("img", { name: /^Price from/ }).waitFor();
    await page.getByRole("link", { name: "Show Pikachu larger" }).click();
    await page.waitForURL(/zoom=on/);
    await page.getByRole("dialog", { name: "Pikachu" }).getByRole("button", { name: "Close" }).click();
    await page.waitForURL(`${web}/items/base1-58`);

    await page.getByRole("button", { name: "Add to my cards" }).first().click();
    const dialog = page.getByRole("dialog", { name: "Add to my cards" });
    await dialog.getByLabel("Variant").selectOption("normal:unlimited");
    await dialog.getByLabel("Condition").selectOption("LP");
    // A wrong quantity is caught before anything is sent, and what was typed stays.
    await dialog.getByLabel("Quantity").fill("0");
    await dialog.getByLabel("Purchase price (optional)").fill("2,5");
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    await dialog.getByText("Enter a whole number from 1 to 1,000.").waitFor();
    expect(posts).toEqual([]);
    expect(await dialog.getByLabel("Purchase price (optional)").inputValue()).toBe("2,5");

    await dialog.getByLabel("Quantity").fill("3");
    await dialog.getByLabel("Currency").selectOption("EUR");
    await dialog.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByText("Added 3 × Pikachu to My cards.", { exact: true }).waitFor();
    await dialog.waitFor({ state: "detached" });
    // The new lot shows at once, from the answer, without reloading the page.
    await page
      .getByText(/×3\s*Normal · Unlimited · LP · English/)
      .first()
      .waitFor();
    await page.getByText("paid €2.50 each", { exact: true }).waitFor();

    expect(posts).toHaveLength(1);
    expect(posts[0]).toMatch(/^[\x21-\x7e]{16,}$/);
    const lots = await call<{
      quantity: number;
      items: Array<{ purchasePrice: number; purchaseCurrency: string; condition: string }>;
    }>("/v1/inventory/items/base1-58/lots", token);
    expect(lots.quantity).toBe(3);
    expect(lots.items[0]).toMatchObject({ purchasePrice: 2.5, purchaseCurrency: "EUR", condition: "LP" });

    await page.getByRole("link", { name: "Base Set" }).first().click();
    await page.waitForURL(`${web}/sets/base1`);
    await page.getByRole("heading", { name: "Base Set", level: 1 }).waitFor();
    await page.getByRole("progressbar", { name: "Your progress" }).waitFor();
    expect(await page.getByRole("progressbar", { name: "Your progress" }).getAttribute("aria-valuenow")).toBe("1");
    await page.getByRole("link", { name: "Missing" }).click();
    await page.waitForURL(/tab=missing/);
    await page.getByRole("link", { name: /^Alakazam/ }).waitFor();
    expect(await page.getByRole("link", { name: /^Pikachu/ }).count()).toBe(0);
    // Counting each first-edition variant, the unlimited Pikachu does not count.
    await page.getByLabel("Printing").selectOption("first-edition");
    await page.waitForURL(/edition=first-edition/);
    await page.getByRole("link", { name: /^Pikachu/ }).waitFor();

    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("completes a set from its grid: a quantity and + per tile, with undo", async () => {
    const token = await collector();
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/sets/base1?view=variants`);
    const progress = page.getByRole("progressbar", { name: "Your progress" });
    await progress.waitFor();
    expect(await progress.getAttribute("aria-valuenow")).toBe("0");
    const printing = "Alakazam (Holo · Unlimited)";
    await page.getByLabel(`How many of ${printing}`).fill("2");
    await page.getByRole("button", { name: `Add to my cards: ${printing}` }).click();
    await page.getByText("Added 2 × Alakazam to My cards.", { exact: true }).waitFor();
    await page.waitForFunction(
      () => document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow") === "1",
    );
    const lots = await call("/v1/inventory/items/base1-1/lots", token);
    expect(lots.items).toMatchObject([{ variant: "holo:unlimited", quantity: 2, condition: "NM" }]);
    // A wrong quantity is refused before anything is sent, and what was typed stays.
    await page.getByLabel(`How many of ${printing}`).fill("0");
    await page.getByRole("button", { name: `Add to my cards: ${printing}` }).click();
    expect(await page.getByLabel(`How many of ${printing}`).getAttribute("aria-invalid")).toBe("true");
    expect(await page.getByLabel(`How many of ${printing}`).inputValue()).toBe("0");

    await page.getByRole("button", { name: "Undo" }).click();
    await page.waitForFunction(
      () => document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow") === "0",
    );
    expect((await call("/v1/inventory/items/base1-1/lots", token)).quantity).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("lists the sets and opens one; an unknown item says so", async () => {
    const token = await collector();
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/cards?tab=sets`);
    await page.getByLabel("Find a set").fill("base set");
    await page.getByRole("link", { name: /^Base Set Jan 9, 1999/ }).click();
    await page.waitForURL(`${web}/sets/base1`);
    await page.getByRole("link", { name: "Sealed (5)" }).click();
    await page.getByRole("link", { name: /Base Set Booster Box/ }).waitFor();

    await page.goto(`${web}/items/no-such-item`);
    await page.getByRole("heading", { name: "Not in the catalogue" }).waitFor();
    expect(await page.getByRole("button", { name: "Try again" }).count()).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
