import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

/** A collector set up through the API, past the first-run prompts, with the given copies. */
async function collector(copies: Array<{ itemId: string; quantity: number }>) {
  const { token } = await onboardedUser();
  const ids: string[] = [];
  for (const c of copies) {
    const variant = (await call<{ variants: string[] }>(`/v1/catalog/items/${c.itemId}`, null)).variants[0];
    ids.push(
      (
        await call<{ copy: { id: string } }>("/v1/inventory/copies", token, {
          itemId: c.itemId,
          variant,
          quantity: c.quantity,
        })
      ).copy.id,
    );
  }
  // Adding copies earns badges; their celebration is not what these tests are about.
  const unseen = await call<{ items: Array<{ id: string }> }>("/v1/badges/unseen", token);
  if (unseen.items.length) await call("/v1/badges/seen", token, { ids: unseen.items.map((b) => b.id) });
  const milestones = await call<{ items: Array<{ id: string; seenAt: string | null }> }>("/v1/me/milestones", token);
  for (const reached of milestones.items.filter((x) => !x.seenAt))
    await call(`/v1/me/milestones/${reached.id}/seen`, token, {});
  return { token, ids };
}

const lots = (token: string, itemId: string) =>
  call<{ items: Array<{ id: string; quantity: number; tradeQuantity: number }> }>(
    `/v1/inventory/items/${itemId}/lots`,
    token,
  );

/**
 * A card's tile, whose name opens with the copy count ("×2 Venusaur V …", "×1 Graded Venusaur
 * V …"), and not the quick +/− buttons, which name the card too.
 */
const cardTile = (page: Page, name: string) => page.getByRole("button", { name: new RegExp(`^×\\d+ (.* )?${name} `) });

describe("My cards", () => {
  it("points a new collector to Cards", async () => {
    const { token } = await collector([]);
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/my-cards`);
    await page.getByRole("heading", { name: "No cards yet" }).waitFor();
    await page.getByRole("main").getByRole("link", { name: "Cards", exact: true }).click();
    await page.waitForURL(`${web}/cards`);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("filters through the address, changes a copy with undo, and acts on a selection", async () => {
    const { token } = await collector([
      { itemId: "swsh3.5-1", quantity: 2 },
      { itemId: "base1-58", quantity: 1 },
    ]);
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/my-cards?q=venusaur`);
    const venusaur = cardTile(page, "Venusaur V");
    await venusaur.waitFor();
    expect(await page.getByRole("button", { name: /Pikachu/ }).count()).toBe(0);

    // One more copy, then undone from the notice: the server applies the undo, not the page.
    await venusaur.click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: "One more" }).click();
    await page.getByText("Quantity is now 3.", { exact: true }).waitFor();
    expect((await lots(token, "swsh3.5-1")).items[0]!.quantity).toBe(3);
    await page.getByRole("button", { name: "Undo" }).click();
    await page.getByText("Undone.", { exact: true }).waitFor();
    expect((await lots(token, "swsh3.5-1")).items[0]!.quantity).toBe(2);

    // Deleting asks first.
    await dialog.getByRole("button", { name: "Delete" }).click();
    await dialog.getByRole("alertdialog").getByRole("button", { name: "Cancel" }).click();
    expect((await lots(token, "swsh3.5-1")).items).toHaveLength(1);
    await page.keyboard.press("Escape");

    // All cards, both selected through "select all", marked for trade in one go.
    await page.goto(`${web}/my-cards`);
    await page.getByRole("checkbox", { name: "Select Pikachu" }).check();
    await page.getByRole("button", { name: "Select all 2 matching" }).click();
    await page.getByRole("region", { name: "Selection" }).getByRole("button", { name: "Mark for trade" }).click();
    await page.getByText("Copies marked for trade: 2.", { exact: true }).waitFor();
    expect((await lots(token, "base1-58")).items[0]!.tradeQuantity).toBe(1);
    await page.goto(`${web}/my-cards?trade=true`);
    await cardTile(page, "Pikachu").waitFor();

    // Picked cards start a bundle with all their free copies.
    await page.getByRole("checkbox", { name: "Select Venusaur V" }).check();
    await page.getByRole("button", { name: "Sell as a bundle" }).click();
    await page.waitForURL(`${web}/board/bundles/new`);
    await page.getByRole("heading", { name: "Copies in the bundle: 2" }).waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("edits every field of a copy, marks a graded card on its tile and leads to the card page", async () => {
    const { token } = await collector([{ itemId: "swsh3.5-1", quantity: 1 }]);
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/my-cards`);
    await cardTile(page, "Venusaur V").click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: "Edit" }).click();
    await dialog.getByLabel("Purchase price (optional)").fill("1250");
    await dialog.getByLabel("Acquired on").fill("2024-02-29");
    await dialog.getByLabel("Grader").selectOption("PSA");
    // A certificate number with spaces is refused on its field, and nothing typed is lost.
    await dialog.getByLabel("Certificate number").fill("12 345");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.getByText("Letters, digits and dashes only, at most 30.").waitFor();
    await dialog.getByLabel("Certificate number").fill("12345678");
    await dialog.getByLabel("Grade", { exact: true }).selectOption("10");
    await dialog.getByLabel("Note").fill("Slabbed at the Manila show");
    await dialog.getByRole("button", { name: "Save" }).click();
    await dialog.getByText(/Holo · PSA 10/).waitFor();
    expect((await lots(token, "swsh3.5-1")).items[0]).toMatchObject({
      grader: "PSA",
      grade: 10,
      certNumber: "12345678",
      acquiredAt: "2024-02-29",
      purchasePrice: 1250,
      note: "Slabbed at the Manila show",
    });

    await dialog.getByRole("link", { name: "Open card page" }).click();
    await page.waitForURL(`${web}/items/swsh3.5-1`);
    await page.goto(`${web}/my-cards`);
    await cardTile(page, "Venusaur V").getByText("Graded", { exact: true }).waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("sells a copy through New offer, and builds and edits a bundle", async () => {
    const { token } = await collector([
      { itemId: "swsh3.5-1", quantity: 2 },
      { itemId: "base1-58", quantity: 1 },
    ]);
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/my-cards`);
    await cardTile(page, "Venusaur V").click();
    await page.getByRole("dialog").getByRole("button", { name: "Sell" }).click();
    await page.getByRole("heading", { name: "New offer: Venusaur V" }).waitFor();
    expect(await page.getByLabel("Title").inputValue()).toBe("Venusaur V");
    // A refused price is shown on its field and nothing is sent.
    await page.getByLabel("Price", { exact: true }).fill("4.505");
    await page.getByRole("button", { name: "Put on the board" }).click();
    await page.getByText("Enter a price above 0 and up to 100,000,000, with at most two decimals.").waitFor();
    // Asking for more copies than are free is the server's refusal, shown on the quantity.
    await page.getByLabel("Price", { exact: true }).fill("450");
    await page.getByLabel("Copies", { exact: true }).fill("3");
    await page.getByRole("button", { name: "Put on the board" }).click();
    await page.getByText("Only 2 available.").waitFor();
    await page.getByLabel("Copies", { exact: true }).fill("2");
    await page.getByRole("button", { name: "Put on the board" }).click();
    await page.waitForURL(/\/board\/offers\/[^/]+$/);
    await page.getByRole("heading", { name: "Venusaur V", level: 1 }).waitFor();

    await page.goto(`${web}/board/bundles/new`);
    for (const name of ["Venusaur", "Pikachu"]) {
      await page.locator("#bundle-q").fill(name);
      await page.locator("#bundle-q").press("Enter");
      await page
        .getByRole("button", { name: new RegExp(name) })
        .first()
        .click();
      await page.getByRole("button", { name: new RegExp(`^Add ${name}`) }).click();
    }
    await page.getByRole("heading", { name: "Copies in the bundle: 2" }).waitFor();
    await page.getByLabel("Title").fill("Starter pair");
    await page.getByLabel("Price", { exact: true }).fill("900");
    await page.getByRole("button", { name: "Put bundle on the board" }).click();
    await page.waitForURL((url) => /^\/board\/bundles\/[^/]+$/.test(url.pathname) && !url.pathname.endsWith("/new"));
    const bundleUrl = page.url();
    await page.getByRole("heading", { name: "Starter pair", level: 1 }).waitFor();

    await page.getByRole("link", { name: "Edit bundle" }).click();
    await page.waitForURL(`${bundleUrl}/edit`);
    await page.getByLabel("Title").fill("Starter pair, sleeved");
    await page.getByRole("button", { name: /^Remove Pikachu/ }).click();
    await page.getByRole("button", { name: "Save bundle" }).click();
    await page.waitForURL(bundleUrl);
    await page.getByRole("heading", { name: "Starter pair, sleeved", level: 1 }).waitFor();
    const bundle = await call<{ lines: unknown[] }>(
      new URL(bundleUrl).pathname.replace("/board/bundles", "/v1/offers"),
      token,
    );
    expect(bundle.lines).toHaveLength(1);
    expect(errors).toEqual([]);
    await page.context().close();

    // Someone else opening the edit page is sent to the bundle itself.
    const other = await collector([]);
    const visitor = await signedIn(other.token);
    await visitor.page.goto(`${bundleUrl}/edit`);
    await visitor.page.waitForURL(bundleUrl);
    await visitor.page.getByRole("heading", { name: "Starter pair, sleeved", level: 1 }).waitFor();
    await visitor.page.context().close();
  });
});
