// Camera, photo decoding and the recognition tone.

export type CameraError = "denied" | "none" | "failed";

export const CROP_MAX_SIDE = 1280;
export const PHOTO_MAX_SIDE = 1600;
export const PHOTO_MAX_BYTES = 2_097_152;
export const JPEG_QUALITY = 0.85;
export const PHOTOS_PER_SELECTION = 100;

/** Video only, the environment-facing camera preferred; 1920 × 1080 first, then anything. */
export async function openCamera(): Promise<MediaStream> {
  if (!navigator.mediaDevices?.getUserMedia) throw Object.assign(new Error("no camera"), { name: "NotFoundError" });
  try {
    return await navigator.mediaDevices.getUserMedia({
      audio: false,
      video: { facingMode: { ideal: "environment" }, width: { ideal: 1920 }, height: { ideal: 1080 } },
    });
  } catch (error) {
    if (cameraError(error) !== "failed") throw error;
    return navigator.mediaDevices.getUserMedia({ audio: false, video: { facingMode: { ideal: "environment" } } });
  }
}

export function cameraError(error: unknown): CameraError {
  const name = (error as { name?: string } | null)?.name;
  if (name === "NotAllowedError" || name === "SecurityError" || name === "PermissionDeniedError") return "denied";
  if (name === "NotFoundError" || name === "DevicesNotFoundError" || name === "OverconstrainedError") return "none";
  return "failed";
}

export function isImageFile(file: File): boolean {
  return file.type.startsWith("image/") || /\.(jpe?g|png|webp|heic|heif)$/i.test(file.name);
}

export function encodeJpeg(canvas: HTMLCanvasElement): Promise<Blob> {
  return new Promise((resolve, reject) =>
    canvas.toBlob((blob) => (blob ? resolve(blob) : reject(new Error("encoding failed"))), "image/jpeg", JPEG_QUALITY),
  );
}

/** Draws a source scaled so that its longer side is at most `maxSide`. */
export function scaledCanvas(
  source: CanvasImageSource,
  width: number,
  height: number,
  maxSide: number,
  crop?: { x: number; y: number; width: number; height: number },
): HTMLCanvasElement {
  const w = crop?.width ?? width;
  const h = crop?.height ?? height;
  const scale = Math.min(1, maxSide / Math.max(w, h));
  const canvas = document.createElement("canvas");
  canvas.width = Math.max(1, Math.round(w * scale));
  canvas.height = Math.max(1, Math.round(h * scale));
  const context = canvas.getContext("2d");
  if (!context) throw new Error("no canvas");
  context.drawImage(source, crop?.x ?? 0, crop?.y ?? 0, w, h, 0, 0, canvas.width, canvas.height);
  return canvas;
}

/**
 * A photo as JPEG: turned by its orientation, at most 1,600 pixels on the longer side; when
 * the result is over 2 MiB the limit shrinks to 70% and it is encoded again, three tries in all.
 */
export async function encodePhoto(file: File): Promise<Blob> {
  const bitmap = await createImageBitmap(file, { imageOrientation: "from-image" });
  try {
    let side = PHOTO_MAX_SIDE;
    for (let attempt = 0; attempt < 3; attempt++) {
      const blob = await encodeJpeg(scaledCanvas(bitmap, bitmap.width, bitmap.height, side));
      if (blob.size <= PHOTO_MAX_BYTES) return blob;
      side = Math.floor(side * 0.7);
    }
  } finally {
    bitmap.close();
  }
  throw new Error("photo too large");
}

/** A short vibration, or else (with sound on) a 1,320 Hz tone of 100 ms. */
export function recognisedFeedback(sound: boolean): void {
  if (typeof navigator.vibrate === "function" && navigator.vibrate(25)) return;
  if (!sound || typeof AudioContext === "undefined") return;
  try {
    const audio = new AudioContext();
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = "sine";
    oscillator.frequency.value = 1320;
    const t = audio.currentTime;
    gain.gain.setValueAtTime(0.0001, t);
    gain.gain.exponentialRampToValueAtTime(0.12, t + 0.01);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + 0.1);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(t);
    oscillator.stop(t + 0.1);
    oscillator.onended = () => void audio.close();
  } catch {
    // no sound then
  }
}
