import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { prepareZXingModule, writeBarcode } from "zxing-wasm/writer";

let ready: Promise<unknown> | null = null;

/** Loads ZXing's writer from the package on disk once, on first use. */
function prepare(): Promise<unknown> {
  ready ??= (async () => {
    const bytes = readFileSync(createRequire(import.meta.url).resolve("zxing-wasm/writer/zxing_writer.wasm"));
    const wasmBinary = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    return prepareZXingModule({ overrides: { wasmBinary }, fireImmediately: true });
  })();
  return ready;
}

/** A QR code of `text` as an SVG data URL that an image element shows as it is. */
export async function qrDataUrl(text: string): Promise<string> {
  await prepare();
  const drawn = await writeBarcode(text, { format: "QRCode", options: "ecLevel=M", scale: 4 });
  if (drawn.error || !drawn.svg) throw new Error(`qr: ${drawn.error || "no image"}`);
  return `data:image/svg+xml;base64,${Buffer.from(drawn.svg).toString("base64")}`;
}
