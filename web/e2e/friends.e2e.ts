import { describe, expect, it } from "vitest";
import sharp from "sharp";
import type { Page } from "playwright-core";
import { e2eSuite } from "./browser";

const { web, call, open, onboardedUser, verifiedUser, signedIn: openSignedIn } = e2eSuite();

async function signedIn(token: string): Promise<{ page: Page; errors: string[] }> {
  const opened = await openSignedIn(token);
  // A first message or card earns a badge; its celebration may cover the screen at any moment.
  await opened.page.addLocatorHandler(opened.page.getByRole("button", { name: "Nice!" }), async (button) =>
    button.click(),
  );
  return opened;
}

describe("shared links", () => {
  it("opens a shared binder signed out, without the app's frame, and stops once turned off", async () => {
    const owner = await onboardedUser();
    const binder = await call<{ id: string }>("/v1/binders", owner.token, {
      name: "Holo binder",
      visibility: "public",
    });
    await call("/v1/inventory/copies", owner.token, {
      itemId: "base1-4",
      variant: "holo:unlimited",
      binderId: binder.id,
      purchasePrice: 4321,
      note: "bought at the mall",
    });
    const share = await call<{ id: string; token: string }>("/v1/me/shares", owner.token, {
      targetType: "binder",
      targetId: binder.id,
    });

    const { page, errors } = await open();
    await page.goto(`${web}/s/${share.token}`);
    await page.getByRole("heading", { name: "Holo binder", level: 1 }).waitFor();
    await page.getByTestId("public-card").filter({ hasText: "Charizard" }).waitFor();
    const text = await page.locator("main").innerText();
    expect(text).not.toContain("4321");
    expect(text).not.toContain("bought at the mall");
    // Bare: no sign-in screen and no app navigation around the shared view.
    expect(page.url()).toBe(`${web}/s/${share.token}`);
    expect(await page.getByRole("navigation").count()).toBe(0);
    await expect
      .poll(async () => (await call<{ items: { opens: number }[] }>("/v1/me/shares", owner.token)).items[0]?.opens)
      .toBe(1);

    await call(`/v1/me/shares/${share.id}`, owner.token, { revoked: true }, "PATCH");
    await page.reload();
    await page.getByRole("heading", { name: "This link was turned off" }).waitFor();
    expect(errors.filter((e) => !e.includes("410"))).toEqual([]);
    await page.context().close();
  });
});

describe("friends", () => {
  it("sends a request from a profile and accepts it on the friends screen", async () => {
    const [ana, ben] = await Promise.all([onboardedUser(), onboardedUser()]);
    const a = await signedIn(ana.token);
    await a.page.goto(`${web}/u/${ben.username}`);
    await a.page.getByRole("button", { name: "Add friend" }).click();
    await a.page.getByRole("button", { name: "Cancel request" }).waitFor();

    const b = await signedIn(ben.token);
    await b.page.goto(`${web}/friends`);
    const request = b.page.getByTestId("user-row").filter({ hasText: ana.username });
    await request.getByRole("button", { name: "Accept" }).click();
    await b.page.getByRole("list", { name: "Your friends" }).getByText(ana.username).waitFor();
    expect(
      (await call<{ items: { username: string }[] }>("/v1/friends", ana.token)).items.map((f) => f.username),
    ).toEqual([ben.username]);
    expect([...a.errors, ...b.errors]).toEqual([]);
    await a.page.context().close();
    await b.page.context().close();
  });
});

describe("chat media", () => {
  it("sends a photo and a reaction between two browsers", async () => {
    const [ana, ben] = await Promise.all([verifiedUser(), verifiedUser()]);
    const opened = await call<{ conversation: { id: string } }>("/v1/conversations", ana.token, {
      username: ben.username,
    });
    const id = opened.conversation.id;
    const a = await signedIn(ana.token);
    const b = await signedIn(ben.token);
    await a.page.goto(`${web}/messages/${id}`);
    await b.page.goto(`${web}/messages/${id}`);
    await a.page.getByLabel("Message", { exact: true }).waitFor();

    const photo = await sharp({ create: { width: 320, height: 240, channels: 3, background: "#c33" } })
      .png()
      .toBuffer();
    await a.page.getByLabel("Message", { exact: true }).fill("The card");
    await a.page
      .getByTestId("chat-photo-input")
      .setInputFiles({ name: "card.png", mimeType: "image/png", buffer: photo });
    // Ben sees the photo arrive live, with its caption.
    const arrived = b.page.getByTestId("message").filter({ hasText: "The card" });
    await arrived.getByTestId("chat-photo").waitFor();

    await arrived.hover();
    await arrived.getByRole("button", { name: "React", exact: true }).click();
    await arrived.getByRole("button", { name: "React with 🔥" }).click();
    await a.page
      .getByTestId("message")
      .filter({ hasText: "The card" })
      .getByTestId("reaction")
      .filter({ hasText: "🔥 1" })
      .waitFor();
    expect([...a.errors, ...b.errors]).toEqual([]);
    await a.page.context().close();
    await b.page.context().close();
  });
});
