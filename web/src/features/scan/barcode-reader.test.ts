import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { normalizeProductCode } from "@quorvel/domain";
import { beforeAll, describe, expect, it } from "vitest";
import * as reader from "zxing-wasm/reader";
import * as writer from "zxing-wasm/writer";
import { PRODUCT_FORMATS, repeatFilter } from "./barcode-reader";

// The ZXing reader the scanner falls back to, reading barcodes drawn by ZXing's writer. The
// module files come from the package on disk, as the bundle carries them.
const wasm = (path: string) => {
  const bytes = readFileSync(createRequire(import.meta.url).resolve(path));
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
};

beforeAll(async () => {
  await reader.prepareZXingModule({
    overrides: { wasmBinary: wasm("zxing-wasm/reader/zxing_reader.wasm") },
    fireImmediately: true,
  });
  await writer.prepareZXingModule({
    overrides: { wasmBinary: wasm("zxing-wasm/writer/zxing_writer.wasm") },
    fireImmediately: true,
  });
});

describe("ZXing product code reader", () => {
  it.each([
    ["4006381333931", "EAN-13", { code: "4006381333931", format: "EAN-13" }],
    // A 13-digit code with a leading 0 is looked up as its 12-digit UPC-A form.
    ["0036000291452", "EAN-13", { code: "036000291452", format: "UPC-A" }],
    ["036000291452", "UPC-A", { code: "036000291452", format: "UPC-A" }],
    ["96385074", "EAN-8", { code: "96385074", format: "EAN-8" }],
  ] as const)("reads %s drawn as %s", async (text, format, expected) => {
    const drawn = await writer.writeBarcode(text, { format, scale: 2 });
    expect(drawn.error).toBe("");
    const results = await reader.readBarcodes(drawn.image!, {
      formats: [...PRODUCT_FORMATS],
      maxNumberOfSymbols: 1,
      tryHarder: true,
    });
    expect(results).toHaveLength(1);
    expect(normalizeProductCode(results[0]!.text)).toEqual(expected);
  });
});

describe("repeated reads", () => {
  it("drops the same value within 900 ms, not after, nor a different one", () => {
    let now = 0;
    const fresh = repeatFilter(() => now);
    expect(fresh("a")).toBe(true);
    now = 500;
    expect(fresh("a")).toBe(false);
    now = 1_500;
    expect(fresh("a")).toBe(true);
    expect(fresh("b")).toBe(true);
  });
});
