import { chromium, type Browser, type Page } from "playwright-core";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import { afterAll, beforeAll, inject } from "vitest";
import { join } from "node:path";

export const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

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

/**
 * The e-mail verification link the development server wrote for `email` into the outbox of
 * its data directory. The server writes each mail to a temporary name and renames it, so a
 * listing can name a file that is gone a moment later; such files are skipped and the outbox
 * is read again until the mail is there or five seconds have passed.
 */
export async function verificationLink(dataDir: string, email: string): Promise<string> {
  const outbox = join(dataDir, "outbox");
  for (let attempt = 0; attempt < 50; attempt++) {
    for (const name of existsSync(outbox) ? readdirSync(outbox) : []) {
      if (!name.endsWith(".eml")) continue;
      let mail: string;
      try {
        mail = readFileSync(join(outbox, name), "utf8");
      } catch {
        continue;
      }
      if (!mail.includes(`To: ${email}`)) continue;
      const link = mail
        .replace(/=\r?\n/g, "")
        .replace(/=3D/g, "=")
        .match(/https?:\/\/\S*verify-email\S*/)?.[0];
      if (link) return link;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no verification mail for ${email}`);
}

/**
 * A JSON call to the API server for setting up tests: the bearer token when given, the body as
 * JSON, redirects answered as they are (the verification link redirects to the client), and an
 * error naming the request for any status from 400.
 */
export function apiCaller(apiOrigin: string) {
  // Setup answers are read as the test expects them; a wrong shape fails the test itself.
  // biome-ignore lint/suspicious/noExplicitAny: an untyped answer by default keeps the setup code short
  return async function call<T = any>(
    path: string,
    token: string | null,
    body?: unknown,
    method = body === undefined ? "GET" : "POST",
  ): Promise<T> {
    const res = await fetch(`${apiOrigin}${path}`, {
      method,
      headers: {
        ...(token ? { authorization: `Bearer ${token}` } : {}),
        ...(body === undefined ? {} : { "content-type": "application/json" }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
      redirect: "manual",
    });
    const text = await res.text();
    if (res.status >= 400) throw new Error(`${method} ${path}: ${res.status} ${text}`);
    return (text.startsWith("{") ? JSON.parse(text) : null) as T;
  };
}

/** A page opened as the user whose session token is given, as if they had signed in before. */
export async function openSignedInPage(browser: Browser, token: string): Promise<{ page: Page; errors: string[] }> {
  const opened = await openPage(browser);
  await opened.page.context().addInitScript((value) => localStorage.setItem("quorvel.authToken", value), token);
  return opened;
}

/**
 * The browser and the API of one test file: Chromium starts before the file's tests and closes
 * after them, and the users the tests need are set up through the API.
 */
export function e2eSuite() {
  const web = inject("webOrigin");
  const call = apiCaller(inject("apiOrigin"));
  let launched: Browser | undefined;
  beforeAll(async () => {
    launched = await launch();
  });
  afterAll(async () => {
    await launched?.close();
  });
  const browser = (): Browser => {
    if (!launched) throw new Error("the browser starts before the tests");
    return launched;
  };

  /** A user signed up through the API and past the first-run prompts (birthday, edition notice). */
  async function onboardedUser(user = uniqueUser()) {
    const answer = await call<{ token: string; user: { id: string } }>("/v1/auth/sign-up/email", null, user);
    await call("/v1/me/date-of-birth", answer.token, { dateOfBirth: "1990-05-01" }, "PUT");
    await call("/v1/me/edition-notice-seen", answer.token, {});
    return { ...user, token: answer.token, id: answer.user.id };
  }

  /** The same, with the address confirmed through the sign-up mail, as chat needs. */
  async function verifiedUser() {
    const user = await onboardedUser();
    const link = new URL(await verificationLink(inject("dataDir"), user.email));
    await call(link.pathname + link.search, null);
    return user;
  }

  return {
    web,
    call,
    browser,
    onboardedUser,
    verifiedUser,
    open: (locale?: string) => openPage(browser(), locale),
    signedIn: (token: string) => openSignedInPage(browser(), token),
  };
}
