// Reading product barcodes from video frames: the web view's own BarcodeDetector when it reads
// the wanted format, otherwise the ZXing WebAssembly reader (its module file ships in the
// bundle as `zxing_reader`; nothing is fetched from elsewhere).

export const PRODUCT_FORMATS = ["EAN-13", "UPC-A", "EAN-8"] as const;
const DETECTOR_FORMATS = ["ean_13", "upc_a", "ean_8"];
/** Frames read per second differ: the native detector is cheap, WebAssembly is not. */
export const DETECTOR_INTERVAL_MS = 150;
export const ZXING_INTERVAL_MS = 300;
const ZXING_MAX_WIDTH = 960;
/** The same value read again within this time is the same read. */
export const REPEAT_MS = 900;

export interface BarcodeEngine {
  kind: "detector" | "zxing";
  interval: number;
  read(video: HTMLVideoElement): Promise<string | null>;
}

interface DetectorLike {
  detect(source: CanvasImageSource): Promise<Array<{ rawValue: string }>>;
}
type DetectorClass = {
  new (options: { formats: string[] }): DetectorLike;
  getSupportedFormats(): Promise<string[]>;
};

let chosen: Promise<BarcodeEngine> | null = null;

/** The engine, chosen once; a failure to start is not remembered, so a reload may try again. */
export function barcodeEngine(): Promise<BarcodeEngine> {
  chosen ??= choose().catch((error) => {
    chosen = null;
    throw error;
  });
  return chosen;
}

async function choose(): Promise<BarcodeEngine> {
  const Detector = (globalThis as { BarcodeDetector?: DetectorClass }).BarcodeDetector;
  if (Detector) {
    try {
      const supported = await Detector.getSupportedFormats();
      if (supported.includes(DETECTOR_FORMATS[0]!)) {
        const detector = new Detector({ formats: DETECTOR_FORMATS.filter((f) => supported.includes(f)) });
        return {
          kind: "detector",
          interval: DETECTOR_INTERVAL_MS,
          read: async (video) => (await detector.detect(video))[0]?.rawValue ?? null,
        };
      }
    } catch {
      // fall through to ZXing
    }
  }
  const [{ prepareZXingModule, readBarcodes }, { default: wasmUrl }] = await Promise.all([
    import("zxing-wasm/reader"),
    import("zxing-wasm/reader/zxing_reader.wasm?url"),
  ]);
  await prepareZXingModule({
    overrides: { locateFile: (path: string, prefix: string) => (path.endsWith(".wasm") ? wasmUrl : prefix + path) },
    fireImmediately: true,
  });
  const canvas = document.createElement("canvas");
  const context = canvas.getContext("2d", { willReadFrequently: true });
  if (!context) throw new Error("no canvas");
  return {
    kind: "zxing",
    interval: ZXING_INTERVAL_MS,
    read: async (video) => {
      if (!video.videoWidth) return null;
      const scale = Math.min(1, ZXING_MAX_WIDTH / video.videoWidth);
      canvas.width = Math.round(video.videoWidth * scale);
      canvas.height = Math.round(video.videoHeight * scale);
      context.drawImage(video, 0, 0, canvas.width, canvas.height);
      const results = await readBarcodes(context.getImageData(0, 0, canvas.width, canvas.height), {
        formats: [...PRODUCT_FORMATS],
        maxNumberOfSymbols: 1,
        tryHarder: true,
      });
      return results.find((r) => r.isValid)?.text ?? null;
    },
  };
}

/** Drops a value read again within 900 ms of its last read. */
export function repeatFilter(now: () => number = Date.now) {
  let last: { value: string; at: number } | null = null;
  return (value: string): boolean => {
    const t = now();
    const repeat = last?.value === value && t - last.at < REPEAT_MS;
    last = { value, at: t };
    return !repeat;
  };
}
