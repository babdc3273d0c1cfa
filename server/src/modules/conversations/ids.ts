import crypto from "node:crypto";

// Message ids sort in the order the messages were written, because clients compare them to
// tell which messages another user has read: the time in milliseconds, a counter for
// messages written in the same millisecond, and random characters so that ids cannot be
// guessed. All parts are fixed-width lower-case base 36, so text order is creation order.
const TIME_WIDTH = 9;
const COUNTER_WIDTH = 4;
const RANDOM_WIDTH = 8;

let lastMs = 0;
let counter = 0;

export function newMessageId(now = Date.now()): string {
  if (now <= lastMs) {
    counter++;
  } else {
    lastMs = now;
    counter = 0;
  }
  const random = Array.from(crypto.randomBytes(RANDOM_WIDTH), (b) => (b % 36).toString(36)).join("");
  return lastMs.toString(36).padStart(TIME_WIDTH, "0") + counter.toString(36).padStart(COUNTER_WIDTH, "0") + random;
}
