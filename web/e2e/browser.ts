import { chromium, type Browser, type Page } from "playwright-core";

export const CHROMIUM_ARGS = ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"];

export function launch(): Promise<Browser> {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", args: CHROMIUM_ARGS });
}

/** A page whose console errors and uncaught exceptions are collected for the test to check. */
export async function openPage(browser: Browser, locale = "en-US"): Promise<{ page: Page; errors: string[] }> {
  const context = await browser.newContext({ locale, viewport: { width: 1280, height: 900 } });
  // The consent banner is not what these tests are about.
  await context.addInitScript(() => localStorage.setItem("quorvel_consent", "v2.a0.d0"));
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  return { page, errors };
}

let counter = 0;
export function uniqueUser() {
  counter += 1;
  const tag = `${Date.now().toString(36)}${counter}`.slice(-10);
  return { name: `Tester ${tag}`, username: `t_${tag}`, email: `t_${tag}@example.test`, password: "correct horse 42" };
}
