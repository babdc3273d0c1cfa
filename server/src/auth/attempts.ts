import { ApiError } from "../http/errors";

// Keys are forgotten once their window has passed; the sweep keeps an attack on many made-up
// keys from growing the table without end.
const SWEEP_INTERVAL_MS = 60_000;
const MAX_KEYS = 100_000;

interface Window {
  count: number;
  endsAt: number;
}

/**
 * Counts attempts per key (an account, a client address) in fixed windows and refuses a key
 * that has used up its budget until its window ends. Guessing is slowed to the budget per
 * window; the owner of an account waits at most one window, never for good.
 */
export class AttemptLimiter {
  private readonly windows = new Map<string, Window>();
  private readonly sweep: NodeJS.Timeout;

  constructor(
    private readonly budget: number,
    private readonly windowMs: number,
  ) {
    this.sweep = setInterval(() => this.forgetEnded(Date.now()), SWEEP_INTERVAL_MS);
    this.sweep.unref();
  }

  /** Throws `rate_limited` when the key has no attempts left in its window. */
  check(key: string, now = Date.now()): void {
    const w = this.windows.get(key);
    if (w && w.endsAt > now && w.count >= this.budget) {
      throw new ApiError(429, "rate_limited", "too many attempts, try again shortly", {
        retryAfterSeconds: Math.ceil((w.endsAt - now) / 1000),
      });
    }
  }

  /** Counts one attempt of the key. */
  spend(key: string, now = Date.now()): void {
    const w = this.windows.get(key);
    if (w && w.endsAt > now) {
      w.count += 1;
      return;
    }
    if (this.windows.size >= MAX_KEYS) this.forgetEnded(now);
    this.windows.set(key, { count: 1, endsAt: now + this.windowMs });
  }

  close(): void {
    clearInterval(this.sweep);
  }

  private forgetEnded(now: number): void {
    for (const [key, w] of this.windows) if (w.endsAt <= now) this.windows.delete(key);
  }
}
