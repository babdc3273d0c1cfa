// Development helper: screenshots of pages in headless Chromium. node e2e/shot.mjs URL OUT [width] [dark]
import { chromium } from "playwright-core";
const [url, out, width = "1280", dark] = process.argv.slice(2);
const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: [
    "--no-sandbox",
    "--disable-gpu",
    "--disable-quic",
    "--no-first-run",
    "--disable-background-networking",
    "--disable-component-update",
    "--disable-sync",
  ],
});
const page = await browser.newPage({
  viewport: { width: Number(width), height: 800 },
  colorScheme: dark ? "dark" : "light",
});
page.on("console", (msg) => console.log("console:", msg.type(), msg.text()));
page.on("pageerror", (err) => console.log("pageerror:", err.message));
await page.goto(url);
await page.waitForTimeout(1500);
await page.screenshot({ path: out, fullPage: true });
console.log("url:", page.url());
await browser.close();
