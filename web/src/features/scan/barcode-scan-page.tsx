import { useEffect, useRef, useState } from "react";
import { normalizeProductCode } from "@quorvel/domain";
import { Button, Field, PageTitle } from "@/components/ui";
import { toast } from "@/components/ui/toast";
import { m } from "@/paraglide/messages.js";
import { type BarcodeLookup, confirmBarcode, lookupBarcode, type SealedHit, searchSealed, teachBarcode } from "./api";
import { barcodeEngine, type BarcodeEngine, repeatFilter } from "./barcode-reader";
import { type CameraError, cameraError, openCamera } from "./media";

const CAMERA_TEXT: Record<CameraError, () => string> = {
  denied: m.scan_camera_denied,
  none: m.scan_camera_none,
  failed: m.scan_camera_failed,
};

interface Read {
  code: string;
  count: number;
  lookup: BarcodeLookup | null;
  failed: boolean;
}

/** Reads product barcodes from the webcam and looks up the sealed product. */
export function BarcodeScanPage() {
  const video = useRef<HTMLVideoElement>(null);
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [cameraProblem, setCameraProblem] = useState<CameraError | null>(null);
  const [engineFailed, setEngineFailed] = useState(false);
  const [read, setRead] = useState<Read | null>(null);
  const [typed, setTyped] = useState("");
  const [refused, setRefused] = useState(false);

  const start = async () => {
    setCameraProblem(null);
    try {
      setStream(await openCamera());
    } catch (e) {
      setCameraProblem(cameraError(e));
    }
  };

  const found = async (text: string) => {
    const normalized = normalizeProductCode(text);
    if (!normalized) {
      setRefused(true);
      return;
    }
    setRefused(false);
    if (typeof navigator.vibrate === "function") navigator.vibrate(30);
    let same = false;
    setRead((current) => {
      same = current?.code === normalized.code;
      return same && current
        ? { ...current, count: current.count + 1 }
        : { code: normalized.code, count: 1, lookup: null, failed: false };
    });
    if (same) return;
    try {
      const lookup = await lookupBarcode(normalized.code);
      setRead((current) => (current?.code === normalized.code ? { ...current, lookup } : current));
    } catch {
      setRead((current) => (current?.code === normalized.code ? { ...current, failed: true } : current));
    }
  };
  const foundRef = useRef(found);
  foundRef.current = found;

  useEffect(() => {
    const element = video.current;
    if (!stream || !element) return;
    element.srcObject = stream;
    void element.play().catch(() => {});
    let engine: BarcodeEngine | null = null;
    let timer: ReturnType<typeof setTimeout> | undefined;
    let stopped = false;
    const fresh = repeatFilter();
    const loop = async () => {
      if (stopped || !engine) return;
      try {
        const value = await engine.read(element);
        if (value && fresh(value)) await foundRef.current(value);
      } catch {
        // an unreadable frame; the next one may do
      }
      timer = setTimeout(() => void loop(), engine.interval);
    };
    barcodeEngine().then(
      (chosen) => {
        engine = chosen;
        void loop();
      },
      () => setEngineFailed(true),
    );
    return () => {
      stopped = true;
      clearTimeout(timer);
      for (const track of stream.getTracks()) track.stop();
      element.srcObject = null;
    };
  }, [stream]);

  return (
    <div className="flex flex-col gap-6">
      <PageTitle>{m.title_scan_barcode()}</PageTitle>
      <div className="grid gap-6 lg:grid-cols-2">
        <section className="flex flex-col gap-3">
          <div className="relative aspect-[4/3] w-full overflow-hidden rounded-xl bg-zinc-900">
            <video ref={video} muted playsInline className="h-full w-full object-cover" />
            {stream ? (
              <div
                aria-hidden
                className="absolute inset-x-[12%] top-1/2 h-[28%] -translate-y-1/2 rounded-lg border-2 border-brand"
              />
            ) : null}
          </div>
          {cameraProblem ? (
            <p role="alert" className="text-sm text-red-600 dark:text-red-400">
              {CAMERA_TEXT[cameraProblem]()}
            </p>
          ) : null}
          {engineFailed ? (
            <div role="alert" className="flex items-center gap-3 text-sm text-red-600 dark:text-red-400">
              {m.barcode_engine_failed()}
              <Button variant="secondary" onClick={() => window.location.reload()}>
                {m.barcode_reload()}
              </Button>
            </div>
          ) : null}
          {stream ? null : (
            <div>
              <Button onClick={() => void start()}>{cameraProblem ? m.scan_retry() : m.scan_camera_start()}</Button>
            </div>
          )}
          <form
            className="flex items-end gap-2"
            onSubmit={(e) => {
              e.preventDefault();
              void found(typed);
            }}
          >
            <Field
              label={m.barcode_type_code()}
              value={typed}
              onChange={(e) => setTyped(e.target.value)}
              inputMode="numeric"
            />
            <Button type="submit" variant="secondary">
              {m.barcode_look_up()}
            </Button>
          </form>
          {refused ? <p className="text-sm text-red-600 dark:text-red-400">{m.barcode_invalid()}</p> : null}
        </section>
        <section aria-live="polite">
          {read ? <ReadResult read={read} /> : <p className="text-sm text-zinc-500">{m.barcode_hint()}</p>}
        </section>
      </div>
    </div>
  );
}

function ReadResult({ read }: { read: Read }) {
  const match = read.lookup?.matches[0];
  return (
    <div className="flex flex-col gap-3" data-testid="barcode-result">
      <p className="font-mono text-sm">
        {read.code}
        {read.count > 1 ? ` ×${read.count}` : ""}
      </p>
      {read.failed ? <p className="text-sm text-red-600">{m.barcode_lookup_failed()}</p> : null}
      {match ? (
        <div className="rounded-lg border border-zinc-200 p-3 dark:border-zinc-800">
          <p className="font-semibold">{String(match.product.name ?? match.itemId)}</p>
          <p className="text-sm text-zinc-500">{String(match.product.setName ?? "")}</p>
          {match.status === "pending" ? (
            <div className="mt-2 flex items-center gap-2 text-sm">
              <span>{m.barcode_pending({ count: match.confirmations })}</span>
              {match.mine || !match.id ? null : (
                <Button
                  variant="secondary"
                  onClick={() =>
                    void confirmBarcode(match.id!).then(
                      () => toast(m.barcode_confirmed(), "info"),
                      () => toast(m.barcode_lookup_failed(), "error"),
                    )
                  }
                >
                  {m.barcode_confirm()}
                </Button>
              )}
            </div>
          ) : null}
        </div>
      ) : read.lookup ? (
        <TeachCode code={read.code} />
      ) : null}
    </div>
  );
}

function TeachCode({ code }: { code: string }) {
  const [q, setQ] = useState("");
  const [hits, setHits] = useState<SealedHit[]>([]);
  const [taught, setTaught] = useState(false);
  if (taught) return <p className="text-sm">{m.barcode_taught()}</p>;
  return (
    <div className="flex flex-col gap-2">
      <p className="text-sm">{m.barcode_unknown()}</p>
      <form
        className="flex items-end gap-2"
        onSubmit={(e) => {
          e.preventDefault();
          if (q.trim()) void searchSealed(q.trim()).then(setHits, () => setHits([]));
        }}
      >
        <Field label={m.barcode_find_product()} value={q} onChange={(e) => setQ(e.target.value)} />
        <Button type="submit" variant="secondary">
          {m.barcode_search()}
        </Button>
      </form>
      <ul className="flex flex-col gap-1">
        {hits.map((hit) => (
          <li key={hit.id} className="flex items-center justify-between gap-2 text-sm">
            <span>
              {hit.name} · {hit.setName}
            </span>
            <Button
              variant="secondary"
              onClick={() =>
                void teachBarcode(code, hit.id).then(
                  () => setTaught(true),
                  () => toast(m.barcode_lookup_failed(), "error"),
                )
              }
            >
              {m.barcode_this_one()}
            </Button>
          </li>
        ))}
      </ul>
    </div>
  );
}
