// Features that keep state over the realtime channel plug in here, so the channel knows
// nothing of what they are: it hands each part the frames of its types, tells it when the
// channel is open again, and starts it for the signed-in user's page life.
import type { QueryClient } from "@tanstack/react-query";

export type ServerFrame = { type: string; data: Record<string, unknown>; at?: string };

export type RealtimePart = {
  /** The frame types this part applies to the data cache. */
  frameTypes: readonly string[];
  applyFrame(queryClient: QueryClient, frame: ServerFrame): void;
  /** The channel is open again after a (re)connection. */
  onReady?(queryClient: QueryClient): void;
  /** Runs while a user is signed in; returns what stops it. */
  start?(queryClient: QueryClient, userId: string): () => void;
};

const parts: RealtimePart[] = [];

export function registerRealtimePart(part: RealtimePart): void {
  if (!parts.includes(part)) parts.push(part);
}

export function realtimeParts(): readonly RealtimePart[] {
  return parts;
}
