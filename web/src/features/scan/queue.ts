import type { ScanResult } from "@quorvel/domain";
import type { QueueStore, UploadRecord } from "./queue-store";

// The upload queue: images are stored first, then sent in batches of four at no more than two
// images per second. A send that fails for the network or the server's load is retried after
// a pause; one the server refuses turns its images into errors so that the queue moves on.

export const BATCH_SIZE = 4;
export const MS_PER_IMAGE = 500;
export const RETRY_PAUSE_MS = 5_000;

export type SendAnswer = { ok: true; items: ScanResult[] } | { ok: false; status: number | null };

export type QueueState = "idle" | "sending" | "waiting" | "unavailable";

export interface QueueDeps {
  store: QueueStore;
  send(records: UploadRecord[]): Promise<SendAnswer>;
  /** One result per record, in order. */
  onResults(records: UploadRecord[], results: ScanResult[]): void;
  onState?(state: QueueState): void;
  now?(): number;
  online?(): boolean;
}

const retryable = (status: number | null) => status === null || status === 408 || status === 429 || status >= 500;

export class UploadQueue {
  private pending: UploadRecord[] = [];
  private stopped = false;
  private running = false;
  private earliest = 0;
  private wakeUp: (() => void) | null = null;
  private readonly now: () => number;
  private readonly online: () => boolean;

  constructor(private readonly deps: QueueDeps) {
    this.now = deps.now ?? Date.now;
    this.online = deps.online ?? (() => typeof navigator === "undefined" || navigator.onLine !== false);
  }

  /** Restores what an earlier session left queued; answers the restored records. */
  async restore(): Promise<UploadRecord[]> {
    const stored = await this.deps.store.all();
    const known = new Set(this.pending.map((r) => r.id));
    const restored = stored.filter((r) => !known.has(r.id));
    this.pending.push(...restored);
    this.pending.sort((a, b) => a.createdAt - b.createdAt);
    this.kick();
    return restored;
  }

  async add(record: UploadRecord): Promise<void> {
    await this.deps.store.put(record);
    this.pending.push(record);
    this.wake();
    this.kick();
  }

  /** Ends an offline wait or a retry pause early (the window's `online` event). */
  wake(): void {
    this.wakeUp?.();
  }

  stop(): void {
    this.stopped = true;
    this.wake();
  }

  get size(): number {
    return this.pending.length;
  }

  // The sender starts on the next turn of the event loop, so that images added together (a
  // selection of photos) leave together in full batches.
  private kick() {
    if (this.running || this.stopped) return;
    this.running = true;
    setTimeout(() => void this.run(), 0);
  }

  private pause(ms: number | null): Promise<void> {
    return new Promise((resolve) => {
      const timer = ms === null ? null : setTimeout(finish, ms);
      function finish() {
        if (timer !== null) clearTimeout(timer);
        resolve();
      }
      this.wakeUp = () => {
        this.wakeUp = null;
        finish();
      };
    });
  }

  private async run() {
    try {
      while (this.pending.length && !this.stopped) {
        if (!this.online()) {
          this.deps.onState?.("waiting");
          await this.pause(null);
          continue;
        }
        const wait = this.earliest - this.now();
        if (wait > 0) {
          await this.pause(wait);
          continue;
        }
        const batch = this.pending.slice(0, BATCH_SIZE);
        this.earliest = Math.max(this.now(), this.earliest) + batch.length * MS_PER_IMAGE;
        this.deps.onState?.("sending");
        const answer = await this.deps.send(batch);
        if (!answer.ok && retryable(answer.status)) {
          this.deps.onState?.(answer.status === 503 ? "unavailable" : "waiting");
          await this.pause(RETRY_PAUSE_MS);
          continue;
        }
        const results: ScanResult[] = answer.ok
          ? batch.map((_, i) => answer.items[i] ?? { status: "none", quadFound: false })
          : batch.map(() => ({ status: "error", reason: "invalid_image" }));
        const sent = new Set(batch.map((r) => r.id));
        this.pending = this.pending.filter((r) => !sent.has(r.id));
        await this.deps.store.remove([...sent]);
        this.deps.onResults(batch, results);
      }
    } finally {
      this.running = false;
      this.deps.onState?.("idle");
    }
  }
}
