// The chat outbox: every message being sent, shown at once with its text and kept until the
// server has it. Each carries a `clientId` the server remembers, so resending after a lost
// answer or a restart never makes a second message. The outbox is stored per user so that
// messages written offline survive a restart of the program.
import { useSyncExternalStore } from "react";
import { ApiError } from "@/lib/api/client";
import { safeLocalGet, safeLocalRemove } from "@/lib/api/token";
import { type KeyValueStore, pageStore } from "@/lib/offline/kv-store";

export const SEND_TIMEOUT_MS = 15_000;
export const OUTBOX_STORAGE_PREFIX = "quorvel.chatOutbox.";

export type OutboxStatus = "queued" | "sending" | "failed";
export type OutboxEvent = "timeout" | "error" | "offline" | "online" | "retry";
export type TextInput = { kind: "text"; clientId: string; body: string };

export type OutboxMessage = {
  clientId: string;
  conversationId: string;
  createdAt: string;
  input: TextInput;
  preview: string;
  status: OutboxStatus;
  error: { code: string; details?: unknown } | null;
};

const TRANSITIONS: Record<OutboxEvent, [from: OutboxStatus, to: OutboxStatus]> = {
  timeout: ["sending", "failed"],
  error: ["sending", "failed"],
  offline: ["sending", "queued"],
  online: ["queued", "sending"],
  retry: ["failed", "sending"],
};

/** One status change; any other pair leaves the message as it is. The error is kept only while failed. */
export function transition(
  message: OutboxMessage,
  event: OutboxEvent,
  error: OutboxMessage["error"] = null,
): OutboxMessage {
  const [from, to] = TRANSITIONS[event];
  if (message.status !== from) return message;
  return {
    ...message,
    status: to,
    error: to === "failed" ? (error ?? { code: event === "timeout" ? "timeout" : "network" }) : null,
  };
}

/** Time in base 36, "-", and ten random base-36 characters: unique enough and sortable. */
export function newClientId(now = Date.now(), random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 10; i++) tail += Math.floor(random() * 36).toString(36);
  return `${now.toString(36)}-${tail}`;
}

// ---------------------------------------------------------------------------------------
// The store

type State = ReadonlyMap<string, readonly OutboxMessage[]>;
let state: State = new Map();
let userId: string | null = null;
// The user whose stored outbox has been read; until then nothing is written for them, so a
// message typed during the read cannot overwrite the stored ones.
let loadedFor: string | null = null;
const listeners = new Set<() => void>();
const EMPTY: readonly OutboxMessage[] = [];

let store: KeyValueStore | null = null;
const kv = () => {
  store ??= pageStore();
  return store;
};

// Writes of one key run one after another; a write is made once per microtask at most.
const writes = new Map<string, Promise<void>>();
let writeScheduled = false;

function writeNow(user: string, messages: OutboxMessage[]): Promise<void> {
  const key = OUTBOX_STORAGE_PREFIX + user;
  const next = (writes.get(key) ?? Promise.resolve())
    .then(() => (messages.length ? kv().set(key, messages) : kv().delete(key)))
    .catch(() => {
      // A failed write keeps the outbox in memory for this session.
    });
  writes.set(key, next);
  return next;
}

function persist(): void {
  if (!userId || loadedFor !== userId || writeScheduled) return;
  writeScheduled = true;
  queueMicrotask(() => {
    writeScheduled = false;
    if (userId && loadedFor === userId) void writeNow(userId, outbox.all());
  });
}

function commit(next: State): void {
  state = next;
  persist();
  for (const l of listeners) l();
}

function update(conversationId: string, change: (list: readonly OutboxMessage[]) => readonly OutboxMessage[]): void {
  const before = state.get(conversationId) ?? EMPTY;
  const after = change(before);
  if (after === before) return;
  const next = new Map(state);
  if (after.length) next.set(conversationId, after);
  else next.delete(conversationId);
  commit(next);
}

/** Messages stored in the page's store, and those an older version kept in local storage. */
async function readStored(user: string): Promise<OutboxMessage[]> {
  const key = OUTBOX_STORAGE_PREFIX + user;
  await writes.get(key);
  const stored = parseStored(
    await kv()
      .get(key)
      .catch(() => undefined),
  );
  const legacyText = safeLocalGet(key);
  if (legacyText === null) return stored;
  let legacy: unknown;
  try {
    legacy = JSON.parse(legacyText);
  } catch {
    legacy = null;
  }
  // Moved into the store by the write after loading; when the store itself runs on local
  // storage, that write puts the same key back.
  safeLocalRemove(key);
  const seen = new Set(stored.map((x) => x.clientId));
  return [...stored, ...parseStored(legacy).filter((x) => !seen.has(x.clientId))];
}

export const outbox = {
  /** Ignored when the client id is already there: a double click must not send twice. */
  add(message: OutboxMessage): void {
    update(message.conversationId, (list) =>
      list.some((x) => x.clientId === message.clientId) ? list : [...list, message],
    );
  },
  event(conversationId: string, clientId: string, event: OutboxEvent, error?: OutboxMessage["error"]): void {
    update(conversationId, (list) => {
      let changed = false;
      const next = list.map((x) => {
        if (x.clientId !== clientId) return x;
        const moved = transition(x, event, error);
        changed ||= moved !== x;
        return moved;
      });
      return changed ? next : list;
    });
  },
  remove(conversationId: string, clientId: string): void {
    update(conversationId, (list) =>
      list.some((x) => x.clientId === clientId) ? list.filter((x) => x.clientId !== clientId) : list,
    );
  },
  get(conversationId: string): readonly OutboxMessage[] {
    return state.get(conversationId) ?? EMPTY;
  },
  all(): OutboxMessage[] {
    return [...state.values()].flat().sort((a, b) => a.createdAt.localeCompare(b.createdAt));
  },
  /**
   * Loads the stored outbox of a user (writing the previous user's last state and dropping
   * it from memory). A message that was being sent when the program stopped comes back
   * queued; failed ones stay failed, so that the user decides about them. Resolves once the
   * stored messages are back.
   */
  async load(user: string | null): Promise<void> {
    if (user === userId) return;
    if (userId && loadedFor === userId) void writeNow(userId, outbox.all());
    userId = user;
    loadedFor = null;
    state = new Map();
    for (const l of listeners) l();
    if (!user) return;
    const stored = await readStored(user);
    if (userId !== user) return;
    loadedFor = user;
    for (const entry of stored) {
      outbox.add(entry.status === "failed" ? entry : { ...entry, status: "queued", error: null });
    }
    persist();
  },
  /** Resolves when every write started so far has ended. */
  async settled(): Promise<void> {
    await Promise.resolve();
    await Promise.all(writes.values());
  },
  subscribe(listener: () => void): () => void {
    listeners.add(listener);
    return () => listeners.delete(listener);
  },
};

function parseStored(value: unknown): OutboxMessage[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (x): x is OutboxMessage =>
      !!x &&
      typeof x === "object" &&
      typeof x.clientId === "string" &&
      typeof x.conversationId === "string" &&
      typeof x.createdAt === "string" &&
      x.input?.kind === "text" &&
      typeof x.input.body === "string" &&
      x.input.clientId === x.clientId &&
      (x.status === "queued" || x.status === "sending" || x.status === "failed"),
  );
}

export function useOutbox(conversationId: string): readonly OutboxMessage[] {
  return useSyncExternalStore(
    outbox.subscribe,
    () => outbox.get(conversationId),
    () => EMPTY,
  );
}

// ---------------------------------------------------------------------------------------
// Sending

export type SendDeps<M> = {
  post: (conversationId: string, input: TextInput) => Promise<M>;
  delivered: (message: M, entry: OutboxMessage) => void;
  online: () => boolean;
  timeoutMs?: number;
};

/**
 * Sends one outbox message that is in `sending`. A request still open when the time runs out
 * marks the message failed; an answer that arrives later still counts, because the server
 * keeps the message either way.
 */
export async function sendEntry<M>(entry: OutboxMessage, deps: SendDeps<M>): Promise<void> {
  const { conversationId, clientId } = entry;
  const timer = setTimeout(() => outbox.event(conversationId, clientId, "timeout"), deps.timeoutMs ?? SEND_TIMEOUT_MS);
  try {
    const message = await deps.post(conversationId, entry.input);
    outbox.remove(conversationId, clientId);
    deps.delivered(message, entry);
  } catch (error) {
    const code = error instanceof ApiError ? error.code : "network";
    if (code === "network" && !deps.online()) outbox.event(conversationId, clientId, "offline");
    else
      outbox.event(conversationId, clientId, "error", {
        code,
        details: error instanceof ApiError ? error.details : undefined,
      });
  } finally {
    clearTimeout(timer);
  }
}

let flushing: Promise<void> | null = null;
let again = false;

/**
 * Sends the queued messages one after another, oldest first, so that they arrive in the order
 * they were written. A flush asked for during a flush makes the running one look again.
 */
export function flushOutbox<M>(deps: SendDeps<M>): Promise<void> {
  if (flushing) {
    again = true;
    return flushing;
  }
  const run = async () => {
    do {
      again = false;
      for (const entry of outbox.all().filter((x) => x.status === "queued")) {
        if (!deps.online()) return;
        outbox.event(entry.conversationId, entry.clientId, "online");
        await sendEntry({ ...entry, status: "sending" }, deps);
      }
    } while (again);
  };
  // The reset runs in a later microtask even when there was nothing to send, so it always
  // follows the assignment; a reset inside `run` could come first and block every later flush.
  flushing = run().finally(() => {
    flushing = null;
  });
  return flushing;
}

export function resetOutboxForTests(testStore: KeyValueStore | null = null): void {
  state = new Map();
  userId = null;
  loadedFor = null;
  store = testStore;
  writes.clear();
  writeScheduled = false;
  flushing = null;
  again = false;
}
