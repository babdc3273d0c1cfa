import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { e2eSuite } from "./browser";

const { web, call, verifiedUser, signedIn, open } = e2eSuite();

/** A collector with copies, a single offer, a bundle and a conversation, so that every built screen has something to show. */
async function collectorWithEverything() {
  const [user, friend] = await Promise.all([verifiedUser(), verifiedUser()]);
  const copy = async (itemId: string, variant: string, quantity: number, extra: object = {}) =>
    (await call<{ copy: { id: string } }>("/v1/inventory/copies", user.token, { itemId, variant, quantity, ...extra }))
      .copy.id;
  const venusaur = await copy("swsh3.5-1", "holo", 2, { grader: "PSA", grade: 10, certNumber: "12345678" });
  const pikachu = await copy(
    "base1-58",
    (await call<{ variants: string[] }>("/v1/catalog/items/base1-58", null)).variants[0],
    1,
  );
  const base = { currency: "PHP", delivery: "both", paymentTags: ["gcash", "cash_meetup"] };
  const single = await call<{ id: string }>("/v1/offers", user.token, {
    ...base,
    title: "Venusaur V with a rather long title that has to wrap",
    amount: 450,
    lines: [{ copyId: venusaur, quantity: 1 }],
  });
  const bundle = await call<{ id: string }>("/v1/bundles", user.token, {
    ...base,
    title: "Grass starter bundle",
    amount: 1200,
    lines: [
      { copyId: venusaur, quantity: 1 },
      { copyId: pikachu, quantity: 1 },
    ],
  });
  const { conversation } = await call<{ conversation: { id: string } }>("/v1/conversations", friend.token, {
    username: user.username,
  });
  await call(`/v1/conversations/${conversation.id}/messages`, friend.token, {
    body: "Is the Venusaur still available? Einhundertfünfundzwanzigtausendsechshundertachtundsiebzig",
  });
  return { ...user, single: single.id, bundle: bundle.id, conversation: conversation.id };
}

/**
 * Whether the page scrolls sideways, with what reaches past the right edge named well enough
 * to find it (a wide table inside its own scrolling box is listed too, but does not scroll the page).
 */
function overflow(page: Page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const wide = [...document.querySelectorAll("body *")]
      .filter((el) => el.getBoundingClientRect().right > width + 1)
      .slice(0, 3)
      .map((el) => `<${el.tagName.toLowerCase()} class="${String(el.getAttribute("class") ?? "").slice(0, 80)}">`);
    return { scrolls: document.documentElement.scrollWidth > width, wide };
  });
}

// Every built screen at the width of a narrow window. Placeholder screens are left out until
// they are built.
type Screen = [name: string, path: (u: Awaited<ReturnType<typeof collectorWithEverything>>) => string, width?: number];
const SIGNED_IN: Screen[] = [
  ["dashboard", () => "/dashboard"],
  ["dashboard at 360 px", () => "/dashboard", 360],
  ["cards & products", () => "/cards?q=charizard"],
  ["set page", () => "/sets/base1"],
  ["item page", () => "/items/base1-4"],
  ["my cards", () => "/my-cards"],
  ["my cards as a list", () => "/my-cards?view=list"],
  ["board", () => "/board"],
  ["my offers", () => "/board/mine"],
  ["offer", (u) => `/board/offers/${u.single}`],
  ["bundle", (u) => `/board/bundles/${u.bundle}`],
  ["new bundle", () => "/board/bundles/new"],
  ["edit bundle", (u) => `/board/bundles/${u.bundle}/edit`],
  ["messages", () => "/messages"],
  ["conversation", (u) => `/messages/${u.conversation}`],
  ["notifications", () => "/notifications"],
  ["badges", () => "/badges"],
  ["settings", () => "/settings"],
];
const PUBLIC: Screen[] = [
  ["landing", () => "/"],
  ["sign in", () => "/sign-in"],
  ["sign up", () => "/sign-up"],
  ["forgot password", () => "/forgot-password"],
  ["costs", () => "/costs"],
  ["condition guide", () => "/help/condition"],
  ["shipping guide", () => "/help/shipping"],
  ["terms", () => "/legal/terms"],
  ["privacy", () => "/legal/privacy"],
  ["cookies", () => "/legal/cookies"],
];

describe("narrow windows", () => {
  let user: Awaited<ReturnType<typeof collectorWithEverything>>;
  let pages: { signedIn: Page; signedOut: Page };
  beforeAll(async () => {
    user = await collectorWithEverything();
    const inside = (await signedIn(user.token)).page;
    // Celebrations of the badges the setup earned are not what this test is about.
    await inside.addLocatorHandler(inside.getByRole("button", { name: "Nice!" }), (button) => button.click());
    pages = { signedIn: inside, signedOut: (await open()).page };
  });
  afterAll(async () => {
    await pages.signedIn.context().close();
    await pages.signedOut.context().close();
  });

  it.each([
    ...SIGNED_IN.map(([name, path, width]) => ({ name, path, width, signedIn: true })),
    ...PUBLIC.map(([name, path, width]) => ({ name, path, width, signedIn: false })),
  ])("$name does not scroll sideways", async ({ path, width = 380, signedIn }) => {
    const page = signedIn ? pages.signedIn : pages.signedOut;
    await page.setViewportSize({ width, height: 800 });
    await page.goto(`${web}${path(user)}`);
    await page.locator("main").waitFor();
    await page.waitForLoadState("networkidle");
    const { scrolls, wide } = await overflow(page);
    expect(scrolls, `reaching past the edge: ${wide.join(" ")}`).toBe(false);
  });
});
