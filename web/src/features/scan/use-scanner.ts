import { useCallback, useEffect, useRef, useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { type ScanResult, type ScanTarget, scanTarget } from "@quorvel/domain";
import { scanKeys, sendBatch } from "./api";
import type { CaptureHandle } from "./camera-panel";
import type { Thumb } from "./capture";
import { encodePhoto, isImageFile, PHOTOS_PER_SELECTION, recognisedFeedback } from "./media";
import { type QueueState, UploadQueue } from "./queue";
import { openQueueStore, type UploadRecord } from "./queue-store";
import { applyResult, type TrayItem, waitingItem } from "./tray";

// The state of one scanner screen: its persistent upload queue and its tray.

const DEFAULTS_KEY = "quorvel.bulkScan";

export interface ScanDefaults {
  condition: string;
  language: string | null;
  sound: boolean;
  /** Where added cards go; the last target cards were added to. */
  target: ScanTarget;
}

function readDefaults(): ScanDefaults {
  const local = safeJson(() => localStorage.getItem(DEFAULTS_KEY));
  const session = safeJson(() => sessionStorage.getItem(DEFAULTS_KEY));
  return {
    condition: typeof session?.condition === "string" ? session.condition : "NM",
    language: typeof session?.language === "string" ? session.language : null,
    sound: typeof local?.sound === "boolean" ? local.sound : true,
    target: scanTarget.safeParse(local?.target).data ?? { type: "bulk" },
  };
}

function safeJson(read: () => string | null): Record<string, unknown> | null {
  try {
    const value = JSON.parse(read() ?? "null");
    return value && typeof value === "object" ? value : null;
  } catch {
    return null;
  }
}

function writeDefaults(defaults: ScanDefaults) {
  try {
    const local = safeJson(() => localStorage.getItem(DEFAULTS_KEY)) ?? {};
    localStorage.setItem(DEFAULTS_KEY, JSON.stringify({ ...local, sound: defaults.sound, target: defaults.target }));
    sessionStorage.setItem(
      DEFAULTS_KEY,
      JSON.stringify({ condition: defaults.condition, language: defaults.language }),
    );
  } catch {
    // storage refused: the defaults last for this screen only
  }
}

/**
 * `capture` is the camera panel's handle: a live capture's result tells it whether the card
 * was new, and a duplicate leaves the tray again.
 */
export function useScanner(
  database: string,
  options: { live: () => boolean; capture: { current: CaptureHandle | null } },
) {
  const queryClient = useQueryClient();
  const [items, setItems] = useState<TrayItem[]>([]);
  const [queueState, setQueueState] = useState<QueueState>("idle");
  const [defaults, setDefaultsState] = useState<ScanDefaults>(readDefaults);
  const queueRef = useRef<UploadQueue | null>(null);
  const ready = useRef<Promise<UploadQueue> | null>(null);
  const seq = useRef(0);
  const photos = useRef(new Map<string, string>());
  const defaultsRef = useRef(defaults);
  defaultsRef.current = defaults;
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const thumbs = useRef(new Map<string, Thumb>());

  const settle = useCallback((record: UploadRecord, result: ScanResult): boolean => {
    const thumb = thumbs.current.get(record.id);
    if (!thumb || result.status === "limited") return false;
    thumbs.current.delete(record.id);
    const key = result.status === "ok" && result.match !== "weak" ? result.pick.cardKey : null;
    return optionsRef.current.capture.current?.settle(thumb, key) === "duplicate";
  }, []);

  const show = useCallback((record: UploadRecord) => {
    const url = URL.createObjectURL(record.image);
    photos.current.set(record.id, url);
    const d = defaultsRef.current;
    setItems((current) => [...current, waitingItem(record.id, url, seq.current++, d.condition, d.language)]);
  }, []);

  useEffect(() => {
    let cancelled = false;
    const start = async () => {
      const store = await openQueueStore(database);
      const queue = new UploadQueue({
        store,
        send: async (records) => {
          const answer = await sendBatch(records);
          if (answer.ok && answer.quota) queryClient.setQueryData(scanKeys.quota(), answer.quota);
          return answer;
        },
        onState: (state) => !cancelled && setQueueState(state),
        onResults: (records, results) => {
          if (cancelled) return;
          records.forEach((record, i) => {
            const result = results[i]!;
            if (settle(record, result)) {
              setItems((current) => current.filter((i) => i.id !== record.id));
              return;
            }
            if (result.status === "ok" && result.match !== "weak") recognisedFeedback(defaultsRef.current.sound);
            setItems((current) => applyResult(current, record.id, result, optionsRef.current.live()));
          });
        },
      });
      queueRef.current = queue;
      for (const record of await queue.restore()) if (!cancelled) show(record);
      return queue;
    };
    ready.current = start();
    const online = () => queueRef.current?.wake();
    window.addEventListener("online", online);
    return () => {
      cancelled = true;
      window.removeEventListener("online", online);
      queueRef.current?.stop();
      for (const url of photos.current.values()) URL.revokeObjectURL(url);
    };
  }, [database, queryClient, show, settle]);

  const add = useCallback(
    async (image: Blob, source: UploadRecord["source"]) => {
      const queue = await ready.current;
      if (!queue) return null;
      const record: UploadRecord = { id: crypto.randomUUID(), image, createdAt: Date.now(), source };
      show(record);
      await queue.add(record);
      return record;
    },
    [show],
  );

  const addCapture = useCallback(
    async (image: Blob, thumb: Thumb) => {
      const record = await add(image, "camera");
      if (record) thumbs.current.set(record.id, thumb);
    },
    [add],
  );

  /** Queues chosen or dropped photos; answers the names of those that are no card photo. */
  const addPhotos = useCallback(
    async (files: FileList | File[]) => {
      const refused: string[] = [];
      for (const file of [...files].slice(0, PHOTOS_PER_SELECTION)) {
        try {
          if (!isImageFile(file)) throw new Error("not an image");
          await add(await encodePhoto(file), "upload");
        } catch {
          refused.push(file.name);
        }
      }
      return refused;
    },
    [add],
  );

  const setDefaults = useCallback((change: Partial<ScanDefaults>) => {
    setDefaultsState((current) => {
      const next = { ...current, ...change };
      writeDefaults(next);
      return next;
    });
  }, []);

  return { items, setItems, addCapture, addPhotos, queueState, defaults, setDefaults };
}
