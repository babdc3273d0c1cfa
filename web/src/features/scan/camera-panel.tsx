import { useEffect, useRef, useState } from "react";
import { Button } from "@/components/ui";
import { m } from "@/paraglide/messages.js";
import { CaptureJudge, greyThumb, guideToVideo, SAMPLE_MS, type Thumb, THUMB_H, THUMB_W } from "./capture";
import { type CameraError, CROP_MAX_SIDE, cameraError, encodeJpeg, openCamera, scaledCanvas } from "./media";

/** Padding around the guide frame for the sent crop, as a share of its size. */
const CROP_PADDING = 0.06;

const ERROR_TEXT: Record<CameraError, () => string> = {
  denied: m.scan_camera_denied,
  none: m.scan_camera_none,
  failed: m.scan_camera_failed,
};

export interface CaptureHandle {
  /** Reports what a sent capture turned out to be (null: no card). */
  settle(thumb: Thumb, cardKey: string | null): "ignored" | "duplicate" | "new";
}

/**
 * The webcam preview with its guide frame. While it runs, a card held still inside the frame
 * is cut out and handed to `onCapture` with the thumbnail that decided it.
 */
export function CameraPanel({
  paused,
  onCapture,
  onLiveChange,
  handleRef,
}: {
  paused: boolean;
  onCapture: (image: Blob, thumb: Thumb) => void;
  onLiveChange: (live: boolean) => void;
  handleRef: React.MutableRefObject<CaptureHandle | null>;
}) {
  const videoRef = useRef<HTMLVideoElement>(null);
  const guideRef = useRef<HTMLDivElement>(null);
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [error, setError] = useState<CameraError | null>(null);
  const [starting, setStarting] = useState(false);
  const judge = useRef(new CaptureJudge());
  const capturing = useRef(false);
  const pausedRef = useRef(paused);
  pausedRef.current = paused;
  const onCaptureRef = useRef(onCapture);
  onCaptureRef.current = onCapture;

  handleRef.current = { settle: (thumb, key) => judge.current.result(thumb, key, Date.now()) };

  const start = async () => {
    setStarting(true);
    setError(null);
    try {
      setStream(await openCamera());
    } catch (e) {
      setError(cameraError(e));
    } finally {
      setStarting(false);
    }
  };
  const stop = () => setStream(null);

  useEffect(() => {
    const video = videoRef.current;
    if (!stream || !video) return;
    video.srcObject = stream;
    void video.play().catch(() => {});
    onLiveChange(true);
    return () => {
      for (const track of stream.getTracks()) track.stop();
      video.srcObject = null;
      onLiveChange(false);
    };
  }, [stream, onLiveChange]);

  useEffect(() => {
    if (!stream) return;
    const thumbCanvas = document.createElement("canvas");
    thumbCanvas.width = THUMB_W;
    thumbCanvas.height = THUMB_H;
    const thumbContext = thumbCanvas.getContext("2d", { willReadFrequently: true });
    const sample = async () => {
      const video = videoRef.current;
      const guide = guideRef.current;
      if (!video || !guide || !thumbContext || pausedRef.current || capturing.current) return;
      if (document.hidden || !video.videoWidth || !video.videoHeight) return;
      const box = video.getBoundingClientRect();
      const frame = guide.getBoundingClientRect();
      const rect = { left: frame.left - box.left, top: frame.top - box.top, width: frame.width, height: frame.height };
      const size = { width: video.videoWidth, height: video.videoHeight };
      const area = guideToVideo(rect, box, size, 0);
      thumbContext.drawImage(video, area.x, area.y, area.width, area.height, 0, 0, THUMB_W, THUMB_H);
      const thumb = greyThumb(thumbContext.getImageData(0, 0, THUMB_W, THUMB_H).data);
      if (judge.current.decide(thumb) !== "send") return;
      capturing.current = true;
      try {
        const crop = guideToVideo(rect, box, size, CROP_PADDING);
        const blob = await encodeJpeg(scaledCanvas(video, size.width, size.height, CROP_MAX_SIDE, crop));
        onCaptureRef.current(blob, thumb);
      } catch (e) {
        console.error("bulk scan: capture failed", e);
      } finally {
        capturing.current = false;
      }
    };
    const timer = setInterval(() => void sample(), SAMPLE_MS);
    return () => clearInterval(timer);
  }, [stream]);

  return (
    <div className="flex flex-col gap-3">
      <div className="relative aspect-[4/3] w-full overflow-hidden rounded-xl bg-zinc-900">
        <video ref={videoRef} muted playsInline className="h-full w-full object-cover" data-testid="scan-video" />
        {stream ? (
          <div
            ref={guideRef}
            aria-hidden
            className="absolute left-1/2 top-1/2 aspect-[63/88] h-[78%] -translate-x-1/2 -translate-y-1/2 rounded-xl border-2 border-brand shadow-[0_0_0_9999px_rgba(0,0,0,0.35)]"
          />
        ) : null}
        {stream ? (
          <p className="absolute inset-x-0 bottom-2 text-center text-xs text-white">
            {paused ? m.scan_paused() : m.scan_guide_hint()}
          </p>
        ) : null}
      </div>
      {error ? (
        <p role="alert" className="text-sm text-red-600 dark:text-red-400">
          {ERROR_TEXT[error]()}
        </p>
      ) : null}
      <div className="flex gap-2">
        {stream ? (
          <Button variant="secondary" onClick={stop}>
            {m.scan_camera_stop()}
          </Button>
        ) : (
          <Button onClick={() => void start()} busy={starting}>
            {error ? m.scan_retry() : m.scan_camera_start()}
          </Button>
        )}
      </div>
    </div>
  );
}
