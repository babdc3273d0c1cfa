import { execFile } from "node:child_process";
import sharp from "sharp";

// Text from the card through Debian's Tesseract (its English data ships in the package; the
// Japanese data is installed alongside for catalogue languages that need it).

const OCR_TIMEOUT_MS = 20_000;
/** At most this many Tesseract processes at once; the machine has other work. */
const MAX_RUNNING = 2;

let running = 0;
const waiting: Array<() => void> = [];

async function slot<T>(work: () => Promise<T>): Promise<T> {
  if (running >= MAX_RUNNING) await new Promise<void>((resolve) => waiting.push(resolve));
  running++;
  try {
    return await work();
  } finally {
    running--;
    waiting.shift()?.();
  }
}

function tesseract(png: Buffer, language: string): Promise<string> {
  return new Promise((resolve, reject) => {
    const child = execFile(
      "tesseract",
      ["stdin", "stdout", "-l", language, "--psm", "11"],
      // One thread per process: the slots above already share the cores between images.
      {
        timeout: OCR_TIMEOUT_MS,
        maxBuffer: 1024 * 1024,
        encoding: "utf8",
        env: { ...process.env, OMP_THREAD_LIMIT: "1" },
      },
      (error, stdout) => (error ? reject(error) : resolve(stdout)),
    );
    child.stdin?.end(png);
  });
}

/** The words read on the card, in reading order, one line per text fragment. */
export async function readText(card: Buffer, language = "eng"): Promise<string[]> {
  // Grey levels stretched to full contrast at a height where card text is 20-40 pixels tall.
  const prepared = await sharp(card)
    .resize({ height: 1000 })
    .greyscale()
    .normalise()
    .png({ compressionLevel: 1 })
    .toBuffer();
  const text = await slot(() => tesseract(prepared, language));
  return text
    .split("\n")
    .map((line) => line.trim())
    .filter((line) => line.length > 0);
}
