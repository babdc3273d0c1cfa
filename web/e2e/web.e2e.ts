import { describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { e2eSuite, uniqueUser } from "./browser";

const { web, open } = e2eSuite();

async function signUp(page: Page, user = uniqueUser()) {
  await page.goto(`${web}/sign-up`);
  await page.getByLabel("Name", { exact: true }).fill(user.name);
  await page.getByLabel("Username", { exact: true }).fill(user.username);
  await page.getByLabel("Email", { exact: true }).fill(user.email);
  await page.getByLabel("Password", { exact: true }).fill(user.password);
  await page.getByRole("button", { name: "Create account" }).click();
  await page.waitForURL(`${web}/dashboard`);
  // New accounts are asked for their birthday, then shown the edition notice once, on the
  // next screen rather than straight after the first dialog.
  await page.getByLabel("Date of birth").fill("1990-05-01");
  await page.getByRole("button", { name: "Save" }).click();
  await page.getByRole("dialog").waitFor({ state: "detached" });
  await page.waitForTimeout(500);
  expect(await page.getByRole("dialog").count()).toBe(0);
  await page.getByRole("main").getByRole("link", { name: "My cards" }).click();
  await page.getByRole("button", { name: "Got it" }).click();
  await page.getByRole("dialog").waitFor({ state: "detached" });
  await page.goto(`${web}/dashboard`);
  return user;
}

async function signIn(page: Page, email: string, password: string) {
  await page.getByLabel("Email", { exact: true }).fill(email);
  await page.getByLabel("Password", { exact: true }).fill(password);
  await page.getByRole("button", { name: "Sign in", exact: true }).click();
}

describe("accounts", () => {
  it("signs up, signs out and signs back in", async () => {
    const { page, errors } = await open();
    const user = await signUp(page);
    await expect.poll(() => page.getByTestId("signed-in-as").textContent()).toBe(`@${user.username}`);
    await page.getByRole("heading", { name: "Dashboard", level: 1 }).waitFor();

    await page.getByRole("button", { name: "Sign out" }).click();
    await page.waitForURL(`${web}/`);
    await page.goto(`${web}/dashboard`);
    await page.waitForURL(/\/sign-in\?redirect=%2Fdashboard$/);

    await signIn(page, user.email, "wrong password 1");
    await page.getByText("Email or password is wrong.").waitFor();
    await signIn(page, user.email, user.password);
    await page.waitForURL(`${web}/dashboard`);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("refuses a taken username and an existing email with their own messages", async () => {
    const { page } = await open();
    const user = await signUp(page);
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.waitForURL(`${web}/`);
    await page.goto(`${web}/sign-up`);
    await page.getByLabel("Name", { exact: true }).fill("Someone");
    await page.getByLabel("Username", { exact: true }).fill(user.username);
    await page.getByLabel("Email", { exact: true }).fill(`other_${user.email}`);
    await page.getByLabel("Password", { exact: true }).fill(user.password);
    await page.getByRole("button", { name: "Create account" }).click();
    await page.getByText("This username is taken.").waitFor();
    await page.getByLabel("Username", { exact: true }).fill(`${user.username}x`.slice(0, 24));
    await page.getByLabel("Email", { exact: true }).fill(user.email);
    await page.getByRole("button", { name: "Create account" }).click();
    await page.getByText("An account with this email already exists.").waitFor();
    await page.context().close();
  });
});

describe("redirect rules", () => {
  it("sends a signed-out visitor to sign-in and back to the address they asked for", async () => {
    const { page } = await open();
    const user = await signUp(page);
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.waitForURL(`${web}/`);

    await page.goto(`${web}/board`);
    await page.waitForURL(`${web}/sign-in?redirect=%2Fboard`);
    await signIn(page, user.email, user.password);
    await page.waitForURL(`${web}/board`);
    await page.context().close();
  });

  it("opens public pages without a session and ignores redirects that leave the client", async () => {
    const { page } = await open();
    await page.goto(`${web}/legal/terms`);
    await page.getByRole("heading", { name: "Terms of service" }).waitFor();
    expect(page.url()).toBe(`${web}/legal/terms`);

    const user = await signUp(page);
    await page.getByRole("button", { name: "Sign out" }).click();
    await page.waitForURL(`${web}/`);
    for (const bad of ["https://evil.example/", "//evil.example/x"]) {
      await page.goto(`${web}/sign-in?redirect=${encodeURIComponent(bad)}`);
      await signIn(page, user.email, user.password);
      await page.waitForURL(`${web}/dashboard`);
      await page.getByRole("button", { name: "Sign out" }).click();
      await page.waitForURL(`${web}/`);
    }
    await page.context().close();
  });
});

describe("pages", () => {
  it("shows the not-found screen for an address that names nothing", async () => {
    const { page } = await open();
    await page.goto(`${web}/legal/no-such-page`);
    await page.getByRole("heading", { name: "Page not found" }).waitFor();
    await page.getByText("This pocket is empty.", { exact: false }).waitFor();
    await page.getByRole("link", { name: "Back to start" }).click();
    await page.waitForURL(`${web}/`);
    await page.context().close();
  });

  it.each([
    ["dark", true],
    ["blue", false],
    ["light", false],
  ])("applies the stored theme %s before the main module runs", async (stored, dark) => {
    const { page } = await open();
    await page.context().addInitScript((value) => localStorage.setItem("quorvel_theme", value), stored);
    // Without the main module only the bootstrap page's own scripts can have run.
    await page.route(/\/assets\/index-[A-Za-z0-9_-]{8}\.js$/, (route) => route.abort());
    await page.emulateMedia({ colorScheme: "light" });
    await page.goto(`${web}/`);
    expect(await page.evaluate(() => document.documentElement.classList.contains("dark"))).toBe(dark);
    expect(await page.evaluate(() => document.documentElement.style.colorScheme)).toBe(dark ? "dark" : "light");
    expect(await page.evaluate(() => document.documentElement.dataset.hydrated ?? null)).toBeNull();
    await page.context().close();
  });

  it("hydrates the prerendered page for a signed-in user and leaves no stream state behind", async () => {
    const { page, errors } = await open();
    await signUp(page);
    // Every address the router shows on the way, and every script the page's policy refuses.
    await page.context().addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as { __addresses: string[] }).__addresses = seen;
      for (const name of ["pushState", "replaceState"] as const) {
        const original = history[name].bind(history);
        history[name] = (state, unused, url) => {
          if (url) seen.push(String(url));
          return original(state, unused, url);
        };
      }
      const refused: string[] = [];
      (window as unknown as { __refused: string[] }).__refused = refused;
      document.addEventListener("securitypolicyviolation", (e) =>
        refused.push(`${e.violatedDirective} ${e.blockedURI}`),
      );
    });
    await page.goto(`${web}/settings`);
    await page.getByRole("heading", { name: "Settings", exact: true }).waitFor();
    await page.waitForFunction(() => document.documentElement.dataset.hydrated === "true" && !("$_TSR" in window));
    const state = await page.evaluate(() => ({
      streamScripts: document.querySelectorAll("script[data-tsr-stream-part]").length,
      bodyScripts: [...document.body.querySelectorAll("script")].map((s) => s.getAttribute("src") ?? "inline"),
      refs: (window as unknown as { $R?: Record<string, unknown> }).$R?.tsr,
      addresses: (window as unknown as { __addresses: string[] }).__addresses,
      refused: (window as unknown as { __refused: string[] }).__refused,
    }));
    expect(state.streamScripts).toBe(0);
    expect(state.bodyScripts.every((src) => /^\/assets\/index-/.test(src))).toBe(true);
    expect(state.refs).toBeUndefined();
    // The session is read before any screen loads, so the page never passes through sign-in.
    expect(state.addresses.filter((url) => url.includes("sign-in"))).toEqual([]);
    expect(new URL(page.url()).pathname).toBe("/settings");
    expect(state.refused).toEqual([]);
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it("switches the interface to German, reloading the current address", async () => {
    const { page } = await open();
    await signUp(page);
    await page.goto(`${web}/settings`);
    await page.getByRole("heading", { name: "Settings" }).first().waitFor();
    await Promise.all([page.waitForEvent("load"), page.getByLabel("Language", { exact: true }).selectOption("de")]);
    await page.getByRole("heading", { name: "Einstellungen" }).first().waitFor();
    expect(page.url()).toBe(`${web}/settings`);
    expect(await page.evaluate(() => document.documentElement.lang)).toBe("de");
    await page.goto(`${web}/dashboard`);
    // The signed-in shell renders after the session check; wait for it rather than sampling once.
    await page.getByRole("link", { name: "Meine Karten" }).first().waitFor();
    await page.context().close();
  });
});

describe("always-mounted parts", () => {
  it("opens the realtime channel for a signed-in user and shows the offline banner while the network is gone", async () => {
    const { page, errors } = await open();
    const frames: string[] = [];
    page.on("websocket", (socket) => {
      if (socket.url().includes("/v1/realtime?ticket="))
        socket.on("framereceived", (f) => frames.push(String(f.payload)));
    });
    await signUp(page);
    await expect
      .poll(() => frames.map((f) => JSON.parse(f).type))
      .toEqual(expect.arrayContaining(["ready", "unread.count"]));
    expect(await page.getByTestId("notifications-count").count()).toBe(0);

    // The program reads its code from its own bundle; here it comes over the network, so the
    // banner's code must have arrived before the network goes.
    await page.waitForLoadState("networkidle");
    await page.context().setOffline(true);
    await page.getByText("Offline. Changes are saved and sync when you are back online.").waitFor();
    await page.context().setOffline(false);
    await page.getByTestId("offline-banner").waitFor({ state: "detached" });
    expect(errors).toEqual([]);
    await page.context().close();
  });
});

describe("narrow windows", () => {
  it("keeps settings within 380 px and offers settings and sign-out from the menu", async () => {
    const { page, errors } = await open();
    await page.setViewportSize({ width: 380, height: 800 });
    await signUp(page);
    await page.goto(`${web}/settings`);
    await page.getByRole("heading", { name: "Region & language" }).waitFor();
    expect(await page.evaluate(() => document.documentElement.scrollWidth)).toBeLessThanOrEqual(380);
    await page.getByRole("button", { name: "Menu" }).click();
    const menu = page.getByRole("dialog");
    await menu.getByRole("button", { name: "Sign out" }).click();
    await page.waitForURL(`${web}/`);
    expect(errors).toEqual([]);
    await page.context().close();
  });
});
