import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { e2eSuite } from "./browser";

const { web, call, verifiedUser, signedIn: openSignedIn } = e2eSuite();

/** A user who may chat: past the first-run prompts, with the address confirmed through the sign-up mail. */
const chatter = verifiedUser;

async function signedIn(token: string): Promise<{ page: Page; errors: string[] }> {
  const opened = await openSignedIn(token);
  // The first message earns a badge; its celebration may cover the chat at any moment.
  await opened.page.addLocatorHandler(opened.page.getByRole("button", { name: "Nice!" }), async (button) =>
    button.click(),
  );
  return opened;
}

const unread = (token: string) => call<{ count: number }>("/v1/conversations/unread-count", token).then((r) => r.count);

describe("messages", () => {
  it("lets two users exchange messages live, and reading one drops the unread count", async () => {
    const [ana, ben] = await Promise.all([chatter(), chatter()]);
    const a = await signedIn(ana.token);
    const b = await signedIn(ben.token);

    // Ana opens a conversation with Ben by username and writes; Enter sends.
    await a.page.goto(`${web}/messages`);
    await a.page.getByRole("heading", { name: "Messages", level: 1 }).waitFor();
    await a.page.getByRole("button", { name: "New message" }).click();
    await a.page.getByLabel("Write to (username)").fill(`@${ben.username}`);
    await a.page.getByRole("button", { name: "Open", exact: true }).click();
    await a.page.waitForURL(/\/messages\/[^/]+$/);
    const conversationId = new URL(a.page.url()).pathname.split("/").pop()!;
    const composer = a.page.getByLabel("Message", { exact: true });
    await composer.fill("Still trading your Charizard?");
    await composer.press("Enter");
    await a.page.getByTestId("message").filter({ hasText: "Still trading your Charizard?" }).waitFor();
    expect(await a.page.getByTestId("pending-message").count()).toBe(0);

    // Ben sits on the list: the conversation arrives with its unread badge, without a reload.
    await b.page.goto(`${web}/messages`);
    await b.page.getByRole("heading", { name: "Messages", level: 1 }).waitFor();
    const entry = b.page.getByRole("link", { name: /Still trading your Charizard\?/ });
    await entry.waitFor();
    await entry.getByText("1 unread").waitFor();
    expect(await unread(ben.token)).toBe(1);

    // Opening it marks it read: the count drops and Ana's tick turns to seen.
    await entry.click();
    await b.page.waitForURL(`${web}/messages/${conversationId}`);
    await b.page.getByTestId("message").filter({ hasText: "Still trading your Charizard?" }).waitFor();
    await expect.poll(() => unread(ben.token)).toBe(0);
    await a.page.locator('[data-delivery="seen"]').first().waitFor();

    // Ana sees Ben come online and start typing; then his answer, in two lines, arrives live.
    await a.page.getByText(/· Online$/).waitFor();
    const reply = b.page.getByLabel("Message", { exact: true });
    await reply.fill("Yes!");
    await a.page.getByText(/is typing…$/).waitFor();
    await reply.press("Shift+Enter");
    await reply.pressSequentially("Meet on Saturday?");
    await reply.press("Enter");
    await a.page.getByTestId("message").filter({ hasText: "Meet on Saturday?" }).waitFor();
    expect(await a.page.getByTestId("message").filter({ hasText: "Meet on Saturday?" }).innerText()).toContain(
      "Yes!\nMeet on Saturday?",
    );

    // Ana edits her message, and Ben sees the change.
    const own = a.page.getByTestId("message").filter({ hasText: "Still trading your Charizard?" });
    await own.hover();
    await own.getByRole("button", { name: "Edit" }).click();
    const editor = a.page.getByLabel("Edit message");
    await editor.fill("Still trading your Charizard ex?");
    await editor.press("Enter");
    await b.page
      .getByTestId("message")
      .filter({ hasText: "Still trading your Charizard ex?" })
      .getByText("edited")
      .waitFor();

    // Written without a network, a message waits and goes out once the network is back.
    await a.page.context().setOffline(true);
    await composer.fill("Saturday works.");
    await composer.press("Enter");
    await a.page.getByTestId("pending-message").getByText("Waiting for a connection").waitFor();
    await a.page.context().setOffline(false);
    await b.page.getByTestId("message").filter({ hasText: "Saturday works." }).waitFor();
    await expect.poll(() => a.page.getByTestId("pending-message").count()).toBe(0);
    await expect.poll(() => a.page.getByTestId("message").filter({ hasText: "Saturday works." }).count()).toBe(1);

    // Archiving moves the conversation from the main list to the archived one.
    await a.page.getByRole("button", { name: "Archive", exact: true }).click();
    const list = a.page.getByRole("list", { name: "Conversations" });
    await a.page.getByRole("button", { name: "Unarchive" }).waitFor();
    await a.page.getByRole("heading", { name: "No conversations yet" }).waitFor();
    await a.page.getByRole("button", { name: "Archived", exact: true }).click();
    await list.getByRole("link", { name: /Saturday works\./ }).waitFor();

    expect(a.errors).toEqual([]);
    expect(b.errors).toEqual([]);
    await a.page.context().close();
    await b.page.context().close();
  });

  it("says why a conversation cannot be opened", async () => {
    const [ana, ben] = await Promise.all([chatter(), chatter()]);
    await call(`/v1/users/${ben.username}/block`, ana.token, {});
    const { page, errors } = await signedIn(ana.token);
    await page.goto(`${web}/messages`);
    await page.getByRole("button", { name: "New message" }).click();
    const field = page.getByLabel("Write to (username)");
    await field.fill(ben.username);
    await page.getByRole("button", { name: "Open", exact: true }).click();
    await page.getByRole("alert").getByText("You can't message this user.").waitFor();
    await field.fill("nobody_here_at_all");
    await page.getByRole("button", { name: "Open", exact: true }).click();
    await page.getByRole("alert").getByText("There is no user with this username.").waitFor();
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
