import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, onboardedUser, signedIn } = e2eSuite();

type Slot = { id: string; position: number; itemId: string; copy: { id: string } | null; item: { name: string } };
const slotsOf = async (token: string, binderId: string) =>
  (await call<{ pages: Array<{ slots: Slot[] }> }>(`/v1/binders/${binderId}/pages`, token)).pages.flatMap(
    (p) => p.slots,
  );

describe("Binders", () => {
  it("creates a binder from a set, pages through spreads, moves a pocket and places a copy", async () => {
    const { token } = await onboardedUser();
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/binders`);
    await page.getByRole("heading", { name: "No binders yet" }).waitFor();
    await page.getByRole("main").getByRole("button", { name: "New binder" }).first().click();

    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Name", { exact: true }).fill("Fossil binder");
    await dialog.getByLabel("Set", { exact: true }).selectOption("base3");
    await dialog.getByRole("button", { name: "Create binder" }).click();
    await page.waitForURL(/\/binders\/[\w-]+$/);
    const binderId = page.url().split("/").pop() as string;

    // 62 cards on 3×3 pages use 7 pages; one empty page more makes 8, two to a spread.
    const label = page.getByTestId("binder-page-label");
    await page.getByRole("heading", { name: "Fossil binder" }).waitFor();
    await expect.poll(() => label.textContent()).toBe("Pages 1–2 of 8");
    await page.keyboard.press("ArrowRight");
    await expect.poll(() => label.textContent()).toBe("Pages 3–4 of 8");
    await page.getByRole("button", { name: "Next pages" }).click();
    await expect.poll(() => label.textContent()).toBe("Pages 5–6 of 8");
    await page.keyboard.press("ArrowLeft");
    await expect.poll(() => label.textContent()).toBe("Pages 3–4 of 8");
    expect(page.url()).toContain("page=3");

    // Pocket 19 (the first of page 3) is carried one pocket on by keyboard: the two change places.
    const before = await slotsOf(token, binderId);
    const at = (position: number) => before.find((s) => s.position === position) as Slot;
    await page.getByRole("button", { name: `Pocket 19: ${at(18).item.name}, planned, not owned` }).focus();
    await page.keyboard.press("Space");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Space");
    await expect.poll(async () => (await slotsOf(token, binderId)).find((s) => s.id === at(18).id)?.position).toBe(19);
    expect((await slotsOf(token, binderId)).find((s) => s.id === at(19).id)?.position).toBe(18);

    // And one dragged with the mouse onto an empty pocket of the last page.
    await page.keyboard.press("End");
    await expect.poll(() => label.textContent()).toBe("Pages 7–8 of 8");
    const last = page.getByRole("button", { name: `Pocket 62: ${at(61).item.name}, planned, not owned` });
    const empty = page.getByRole("button", { name: "Pocket 70, empty" });
    const from = await last.boundingBox();
    const to = await empty.boundingBox();
    if (!from || !to) throw new Error("pockets are not on screen");
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + 20, from.y + 20, { steps: 4 });
    await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 8 });
    await page.mouse.up();
    await page.getByRole("button", { name: `Pocket 70: ${at(61).item.name}, planned, not owned` }).waitFor();
    await expect.poll(async () => (await slotsOf(token, binderId)).find((s) => s.id === at(61).id)?.position).toBe(69);

    // A copy of the first card, added after the binder exists, is placed into its pocket.
    const item = await call<{ variants: string[] }>(`/v1/catalog/items/${at(0).itemId}`, null);
    const copy = await call<{ copy: { id: string } }>("/v1/inventory/copies", token, {
      itemId: at(0).itemId,
      variant: item.variants[0],
      quantity: 1,
    });
    // Its first-card badge is celebrated elsewhere; these tests are not about it.
    const unseen = await call<{ items: Array<{ id: string }> }>("/v1/badges/unseen", token);
    if (unseen.items.length) await call("/v1/badges/seen", token, { ids: unseen.items.map((b) => b.id) });
    const milestones = await call<{ items: Array<{ id: string; seenAt: string | null }> }>("/v1/me/milestones", token);
    for (const reached of milestones.items.filter((x) => !x.seenAt))
      await call(`/v1/me/milestones/${reached.id}/seen`, token, {});
    // Page 8 is used now, so one empty page and one to complete the spread follow it.
    await page.keyboard.press("Home");
    await expect.poll(() => label.textContent()).toBe("Pages 1–2 of 10");
    await page.reload();
    await page.getByRole("button", { name: `Pocket 1: ${at(0).item.name}, planned, not owned` }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Place here" }).click();
    await page.getByRole("button", { name: `Pocket 1: ${at(0).item.name}`, exact: true }).waitFor();
    expect((await slotsOf(token, binderId)).find((s) => s.position === 0)?.copy?.id).toBe(copy.copy.id);

    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("reviews new cards before planning them, edits the rule's sections and the look of planned cards", async () => {
    const { token } = await onboardedUser();
    const binder = await call<{ id: string }>("/v1/binders", token, {
      name: "Asks first",
      rule: { setIds: ["base3"] },
      ruleSync: "manual",
    });
    const { page, errors } = await signedIn(token);
    await page.goto(`${web}/binders/${binder.id}`);

    // Nothing is planned yet: the rule's 62 cards wait for a review, and only the kept ones are planned.
    await page.getByText("62 new cards match this binder's rule.").waitFor();
    await page.getByRole("button", { name: "Review" }).click();
    const review = page.getByRole("dialog");
    await review.getByRole("button", { name: "Keep none" }).click();
    await expect.poll(() => review.getByRole("button", { name: "Plan 0 cards" }).isDisabled()).toBe(true);
    const rows = review.getByTestId("rule-review").getByRole("checkbox");
    await rows.nth(0).check();
    await rows.nth(1).check();
    await review.getByRole("button", { name: "Plan 2 cards" }).click();
    await page.getByText("60 new cards match this binder's rule.").waitFor();
    expect(await slotsOf(token, binder.id)).toHaveLength(2);

    // A section of its own for one set, starting on a new page.
    await page.getByRole("button", { name: "Edit" }).click();
    const edit = page.getByRole("dialog");
    await edit.getByRole("button", { name: "Add section" }).click();
    await edit.getByRole("button", { name: "Save" }).click();
    await edit.getByText("Every section needs a name and at least one condition for its cards.").waitFor();
    const section = edit.getByRole("listitem", { name: "Section 1" });
    await section.getByLabel("Section name").fill("Jungle");
    await section.getByLabel("Set", { exact: true }).selectOption("base2");
    await section.getByLabel("Starts").selectOption("next_page");
    await edit.getByRole("button", { name: "Save" }).click();
    await edit.waitFor({ state: "detached" });
    const saved = await call<{ binder: { ruleSections: unknown[] } }>(`/v1/binders/${binder.id}/pages`, token);
    expect(saved.binder.ruleSections).toEqual([
      { name: "Jungle", filter: { setIds: ["base2"] }, start: { kind: "next_page" }, sort: [] },
    ]);

    // Planned cards drawn as a dashed outline with their price, for every binder.
    await page.getByRole("button", { name: "Empty pockets" }).click();
    const look = page.getByRole("dialog");
    await look.getByLabel("Dashed outline").check();
    await look.getByLabel("Market price").check();
    await look.getByRole("button", { name: "Save" }).click();
    await look.waitFor({ state: "detached" });
    expect(await call("/v1/placeholders/prefs", token)).toMatchObject({ style: "outline", showPrice: true });

    expect(errors).toEqual([]);
    await page.context().close();
  });
});
