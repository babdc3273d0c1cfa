import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { renderShot } from "../../server/test/scan/render-cards";
import { CHROMIUM_ARGS, e2eSuite, openSignedInPage } from "./browser";

const { web, call, onboardedUser } = e2eSuite();

// The webcam is Chromium's fake capture device playing a photo of a card held in the frame.
const CARD = "base4-1";
let camera: Awaited<ReturnType<typeof chromium.launch>>;

beforeAll(async () => {
  const frame = await renderShot(
    { name: "Alakazam", number: "1", setTotal: 130, setMark: "B2" },
    { angle: 3, blur: 0.6, glare: true, background: "wood" },
  );
  const video = join(mkdtempSync(join(tmpdir(), "quorvel-scan-")), "card.mjpeg");
  writeFileSync(video, Buffer.concat(Array.from({ length: 10 }, () => frame)));
  camera = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: [
      ...CHROMIUM_ARGS,
      "--use-fake-ui-for-media-stream",
      "--use-fake-device-for-media-stream",
      `--use-file-for-fake-video-capture=${video}`,
    ],
  });
});
afterAll(async () => {
  await camera?.close();
});

describe("Bulk scan", () => {
  it("captures a card held still, shows it in the tray and adds it", { timeout: 120_000 }, async () => {
    const { token } = await onboardedUser();
    const { page, errors } = await openSignedInPage(camera, token);
    await page.goto(`${web}/scan`);
    await page.waitForURL(`${web}/scan/bulk`).catch(async (error) => {
      await page.screenshot({ path: join(tmpdir(), "quorvel-scan-failure.png") });
      throw new Error(`at ${page.url()}: ${error}`);
    });
    await page.getByRole("button", { name: "Start camera" }).click();

    const row = page.locator(
      '[data-testid="scan-tray"] li[data-status="ready"], [data-testid="scan-tray"] li[data-status="check"]',
    );
    await row
      .first()
      .waitFor({ timeout: 90_000 })
      .catch(async (error) => {
        await page.screenshot({ path: join(tmpdir(), "quorvel-scan-failure.png") });
        throw error;
      });
    await expect.poll(() => row.first().textContent()).toContain("Alakazam");
    // Held still, the same card is captured once.
    await page.waitForTimeout(1_500);
    expect(await row.count()).toBe(1);

    await page.getByRole("button", { name: "Add all" }).click();
    await page.getByText("Added 1 cards").first().waitFor();
    const copies = await call<{ items: Array<{ itemId: string; quantity: number }> }>("/v1/inventory/copies", token);
    expect(copies.items).toEqual([expect.objectContaining({ itemId: CARD, quantity: 1 })]);
    expect(errors).toEqual([]);
  });
});
