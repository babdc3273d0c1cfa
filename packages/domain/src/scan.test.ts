import { describe, expect, it } from "vitest";
import { normalizeProductCode, scanSessionItem } from "./scan";

describe("product codes", () => {
  it.each([
    ["4006381333931", { code: "4006381333931", format: "EAN-13" }],
    ["400-6381 333931", { code: "4006381333931", format: "EAN-13" }],
    ["036000291452", { code: "036000291452", format: "UPC-A" }],
    // The EAN form of a UPC-A code is looked up as the 12-digit code.
    ["0036000291452", { code: "036000291452", format: "UPC-A" }],
    ["96385074", { code: "96385074", format: "EAN-8" }],
    ["4006381333932", null],
    ["036000291453", null],
    ["12345", null],
    ["40063813339311", null],
    ["4006381333a31", null],
    ["", null],
  ])("%s", (text, expected) => {
    expect(normalizeProductCode(text)).toEqual(expected);
  });
});

describe("scan session items", () => {
  it("wants one price per copy, and not beside a unit cost", () => {
    const base = { itemId: "a", quantity: 2, condition: "NM" };
    const usd = (amount: number) => ({ amount, currency: "USD" });
    expect(scanSessionItem.safeParse({ ...base, prices: [usd(1), usd(2)] }).success).toBe(true);
    expect(scanSessionItem.safeParse({ ...base, prices: [usd(1)] }).success).toBe(false);
    expect(scanSessionItem.safeParse({ ...base, unitCost: usd(1), prices: [usd(1), usd(2)] }).success).toBe(false);
  });
});
