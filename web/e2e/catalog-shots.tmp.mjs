// Temporary: screenshots of the catalogue screens. node e2e/catalog-shots.tmp.mjs API WEB OUTDIR
import { chromium } from "playwright-core";
const [api, web, out] = process.argv.slice(2);
const call = async (path, token, body, method = body === undefined ? "GET" : "POST") => {
  const res = await fetch(`${api}${path}`, {
    method,
    headers: {
      ...(token ? { authorization: `Bearer ${token}` } : {}),
      ...(body ? { "content-type": "application/json" } : {}),
    },
    body: body ? JSON.stringify(body) : undefined,
  });
  const t = await res.text();
  if (res.status >= 400) throw new Error(`${path} ${res.status} ${t}`);
  return t ? JSON.parse(t) : null;
};
const tag = Date.now().toString(36).slice(-8);
const { token } = await call("/v1/auth/sign-up/email", null, {
  name: "Shot",
  username: `s_${tag}`,
  email: `s_${tag}@example.test`,
  password: "correct horse 42",
});
await call("/v1/me/date-of-birth", token, { dateOfBirth: "1990-05-01" }, "PUT");
await call("/v1/me/edition-notice-seen", token, {});
await call("/v1/inventory/copies", token, {
  itemId: "base1-4",
  variant: "holo:unlimited",
  grader: "PSA",
  grade: 10,
  quantity: 1,
  purchasePrice: 150,
  purchaseCurrency: "USD",
});
await call("/v1/inventory/copies", token, {
  itemId: "base1-58",
  variant: "normal:unlimited",
  condition: "LP",
  quantity: 3,
  purchasePrice: 400,
  purchaseCurrency: "PHP",
});
await call("/v1/inventory/copies", token, { itemId: "base1-2", variant: "holo:shadowless", quantity: 1 });
const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
const pages = [
  ["cards-search", "/cards?q=charizard"],
  ["sets", "/cards?tab=sets"],
  ["item", "/items/base1-4"],
  ["set", "/sets/base1"],
  ["mycards", "/my-cards"],
  ["mycards-list", "/my-cards?view=list"],
];
for (const width of [380, 1440])
  for (const scheme of ["light", "dark"]) {
    const context = await browser.newContext({
      viewport: { width, height: 900 },
      colorScheme: scheme,
      locale: "en-US",
    });
    await context.addInitScript((v) => {
      localStorage.setItem("quorvel.authToken", v);
      localStorage.setItem("quorvel_consent", "v2.a0.d0");
      localStorage.setItem("quorvel_theme", "system");
    }, token);
    await context.route("https://assets.tcgdex.net/**", (r) => r.abort());
    const page = await context.newPage();
    page.on("pageerror", (e) => console.log("pageerror", e.message));
    for (const [name, path] of pages) {
      await page.goto(`${web}${path}`);
      await page.waitForTimeout(2500);
      const wide = await page.evaluate(
        () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
      );
      if (wide > 0) console.log(`horizontal scroll ${wide}px: ${name} ${width} ${scheme}`);
      await page.screenshot({ path: `${out}/${name}-${width}-${scheme}.png` });
    }
    await context.close();
  }
await browser.close();
console.log("done");
