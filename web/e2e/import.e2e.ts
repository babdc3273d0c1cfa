import type { Page } from "playwright-core";
import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

/** Badges and milestones earned by adding cards celebrate in a dialog; these tests mark them seen. */
async function seeCelebrations(token: string) {
  const unseen = await call<{ items: Array<{ id: string }> }>("/v1/badges/unseen", token);
  if (unseen.items.length) await call("/v1/badges/seen", token, { ids: unseen.items.map((b) => b.id) });
  const milestones = await call<{ items: Array<{ id: string; seenAt: string | null }> }>("/v1/me/milestones", token);
  for (const reached of milestones.items.filter((x) => !x.seenAt))
    await call(`/v1/me/milestones/${reached.id}/seen`, token, {});
}

/** 199 real cards of the first sets as an export lists them, and one line no catalogue has. */
async function exportFile(): Promise<string> {
  const lines = ["Quantity,Name,Set,Card Number,Condition,Price Paid"];
  for (const setId of ["base1", "base2", "base3"]) {
    const set = await call<{ name: string; cards: Array<{ name: string; number: string | null }> }>(
      `/v1/catalog/sets/${setId}`,
      null,
    );
    for (const card of set.cards) {
      if (lines.length === 200) break;
      lines.push(`1,"${card.name}","${set.name}",${card.number},NM,"$1.00"`);
    }
  }
  lines.push('1,"Pikachu Promo That Never Was","Nowhere Set",999,NM,"$1.00"');
  return lines.join("\n");
}

const portfolioValue = async (page: Page) => {
  await page.goto(`${web}/portfolio`);
  const figure = page.locator("dl div").filter({ hasText: "Value" }).first().locator("dd").first();
  await figure.waitFor();
  return figure.innerText();
};

describe("Import", () => {
  it("imports a 200-row file, fixes a row, changes the portfolio and undoes the import", async () => {
    const { token } = await onboardedUser();
    await call("/v1/inventory/copies", token, { itemId: "base1-4", variant: "holo:unlimited", quantity: 1 });
    await seeCelebrations(token);
    const { page, errors } = await signedIn(token);
    const before = await portfolioValue(page);

    await page.goto(`${web}/import`);
    await page.setInputFiles("#import-file", {
      name: "collection.csv",
      mimeType: "text/csv",
      buffer: Buffer.from(await exportFile()),
    });
    await page.getByText("collection.csv: table layout, 200 rows").waitFor();
    await page.getByRole("button", { name: "Check the rows" }).click();

    // The one line no catalogue has is waiting to be fixed; nothing can be added before that.
    const addButton = page.getByRole("button", { name: "Add 199 rows to my cards" });
    await addButton.waitFor();
    expect(await addButton.isDisabled()).toBe(true);
    await page.getByText("Pikachu Promo That Never Was").waitFor();
    await page.getByRole("button", { name: "Fix", exact: true }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Search the catalogue").fill("Pikachu 58");
    await dialog.getByRole("button", { name: /^Pikachu · Base Set · 58/ }).click();
    await dialog.getByRole("button", { name: "Use this card" }).click();
    await page.getByText("Every row was found.").waitFor();

    await page.getByRole("button", { name: "Add 200 rows to my cards" }).click();
    await page.getByRole("status").filter({ hasText: "Added to your cards: 200" }).waitFor();
    await seeCelebrations(token);

    const after = await portfolioValue(page);
    expect(after).not.toBe(before);
    await page.getByRole("img", { name: /^Value of your collection/ }).waitFor();

    await page.goto(`${web}/import`);
    await page.getByRole("button", { name: "Undo import" }).click();
    await page.getByRole("heading", { name: "Recent imports" }).waitFor({ state: "detached" });
    expect(await portfolioValue(page)).toBe(before);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
