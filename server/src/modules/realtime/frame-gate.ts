// What one socket may send. A client sends a handful of frames a second at most (typing while
// writing, delivery receipts as messages arrive); the budget leaves room for bursts after a
// reconnect, and a client that keeps sending past it is closed.
const FRAMES_PER_SECOND = 20;
const FRAME_BURST = 60;
const DROPPED_BEFORE_CLOSE = 100;
// Typing shows for several seconds on the other side; one frame per conversation in this
// interval keeps it alive.
const TYPING_INTERVAL_MS = 1000;
const MAX_TYPING_CONVERSATIONS = 50;

export type Verdict = "accept" | "drop" | "close";

/** Decides per incoming frame of one socket whether it is handled, dropped or ends the socket. */
export class FrameGate {
  private tokens = FRAME_BURST;
  private refilledAt: number;
  private dropped = 0;
  private readonly typedAt = new Map<string, number>();

  constructor(now = Date.now()) {
    this.refilledAt = now;
  }

  /** Every frame, readable or not, spends one from the socket's budget. */
  take(now = Date.now()): Verdict {
    this.tokens = Math.min(FRAME_BURST, this.tokens + ((now - this.refilledAt) / 1000) * FRAMES_PER_SECOND);
    this.refilledAt = now;
    if (this.tokens >= 1) {
      this.tokens -= 1;
      this.dropped = 0;
      return "accept";
    }
    this.dropped += 1;
    return this.dropped >= DROPPED_BEFORE_CLOSE ? "close" : "drop";
  }

  /** Whether a typing frame for the conversation is passed on, at most one per interval. */
  typing(conversationId: string, now = Date.now()): boolean {
    const last = this.typedAt.get(conversationId);
    if (last !== undefined && now - last < TYPING_INTERVAL_MS) return false;
    if (this.typedAt.size >= MAX_TYPING_CONVERSATIONS) this.typedAt.clear();
    this.typedAt.set(conversationId, now);
    return true;
  }
}
