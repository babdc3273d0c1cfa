import { describe, expect, it } from "vitest";
import { e2eSuite } from "./browser";

const { web, call, open, verifiedUser, signedIn } = e2eSuite();

const collector = verifiedUser;

describe("costs page", () => {
  it("lists the running costs with how often each is billed, and the monthly total", async () => {
    const { page, errors } = await open();
    await page.goto(`${web}/costs`);
    const costs = page.getByTestId("costs");
    await costs.getByText("Servers and hosting").waitFor();
    const text = await costs.innerText();
    expect(text).toContain("$180.00 / month");
    expect(text).toContain("$60.00 / year");
    expect(text).toMatch(/Total per month\s+\$\d+\.\d\d/);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe("celebrations", () => {
  it("celebrates a newly earned badge once", async () => {
    const user = await collector();
    await call("/v1/inventory/copies", user.token, { itemId: "ex5.5-1", variant: "normal", quantity: 1 });
    const { page, errors } = await signedIn(user.token);
    await page.goto(`${web}/dashboard`);
    const dialog = page.getByRole("dialog");
    await dialog.getByText("You earned a badge!").waitFor();
    await dialog.getByText("First card").waitFor();
    await page.getByRole("button", { name: "Nice!" }).click();
    await dialog.waitFor({ state: "detached" });
    await expect
      .poll(async () => (await call<{ items: unknown[] }>("/v1/badges/unseen", user.token)).items)
      .toEqual([]);

    await page.reload();
    await page.getByTestId("signed-in-as").waitFor();
    await page.waitForTimeout(1500);
    expect(await page.getByTestId("celebration").count()).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

/** A reader on the dashboard, and a conversation a writer opened with them to send into. */
async function readerWithConversation() {
  const [writer, reader] = await Promise.all([collector(), collector()]);
  const { page, errors } = await signedIn(reader.token);
  // Only what arrives over an open channel is announced live, so nothing is sent before it opens.
  const ready = new Promise<void>((resolve) =>
    page.on("websocket", (socket) => {
      if (!socket.url().includes("/v1/realtime?ticket=")) return;
      socket.on("framereceived", (f) => {
        if (String(f.payload).includes('"type":"ready"')) resolve();
      });
    }),
  );
  await page.goto(`${web}/dashboard`);
  await page.getByTestId("signed-in-as").waitFor();
  await ready;
  const { conversation } = await call<{ conversation: { id: string } }>("/v1/conversations", writer.token, {
    username: reader.username,
  });
  const send = (body: string) => call(`/v1/conversations/${conversation.id}/messages`, writer.token, { body });
  return { page, errors, reader, conversation, send };
}

describe("unread conversations", () => {
  it("counts them in the window title as messages arrive and are read", async () => {
    const { page, errors, reader, conversation, send } = await readerWithConversation();
    await send("Still trading your Charizard?");
    await expect.poll(() => page.title()).toMatch(/^\(1\) /);
    await call(`/v1/conversations/${conversation.id}/read`, reader.token, {});
    await expect.poll(() => page.title()).not.toMatch(/^\(\d+\) /);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("counts them on the navigation and announces each, except in its open conversation", async () => {
    const { page, errors, conversation, send } = await readerWithConversation();
    await send("Still trading your Charizard?");
    await expect.poll(() => page.getByTestId("nav-unread").textContent()).toBe("1");
    const notices = page.getByRole("region", { name: /Notifications/ }).locator("li");
    const notice = notices.filter({ hasText: "Still trading your Charizard?" });
    await notice.getByRole("button", { name: "Open" }).click();
    await page.waitForURL(`${web}/messages/${conversation.id}`);

    await send("It is sleeved and top-loaded.");
    await page.getByTestId("message").filter({ hasText: "It is sleeved and top-loaded." }).waitFor();
    await page.waitForTimeout(500);
    expect(await notices.filter({ hasText: "It is sleeved and top-loaded." }).count()).toBe(0);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
