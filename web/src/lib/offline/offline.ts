// The app's offline layer: the answers of the screens a collector needs most are kept per user
// and served when the server cannot be reached, and single-copy changes made meanwhile wait in
// a queue that is replayed when the network returns. One instance per page.
import type { KeyValueStore } from "./kv-store";
import { isOfflineError } from "./offline-error";
import {
  type Conflict,
  type ConflictReason,
  createOfflineState,
  type OfflineSnapshot,
  type QueuedOp,
} from "./offline-state";

export const OFFLINE_HEADER = "x-quorvel-offline";
/** Answers kept per user; the oldest beyond this are deleted. */
export const MAX_CACHED_ANSWERS = 150;
const PREFIX = "quorvel.offline.";
const SESSION_USER_KEY = "_me";
/** The user whose answers the device keeps, across restarts of the program. */
const OWNER_KEY = `${PREFIX}owner`;
const readOwner = (value: unknown): string | null => (typeof value === "string" && value ? value : null);

const CACHEABLE = [
  /^\/v1\/me$/,
  /^\/v1\/collections$/,
  /^\/v1\/collections\/[^/]+$/,
  /^\/v1\/collections\/[^/]+\/(coverage|picks|missing)$/,
  /^\/v1\/binders$/,
  /^\/v1\/binders\/[^/]+$/,
  /^\/v1\/binders\/[^/]+\/pages$/,
  /^\/v1\/inventory\/(cards|copies|facets)$/,
  /^\/v1\/inventory\/items\/[^/]+\/lots$/,
];

export function isCacheable(method: string, path: string): boolean {
  return method.toUpperCase() === "GET" && CACHEABLE.some((pattern) => pattern.test(path));
}

export type RunOutcome = "applied" | "offline" | ConflictReason;
export type Runner = (op: QueuedOp) => Promise<RunOutcome>;
export type FlushOutcome = { applied: number; conflicts: Conflict[]; remaining: number };

type CachedAnswer = { status: number; contentType: string; body: string; savedAt: number };
type IndexEntry = { key: string; savedAt: number };

export type OfflineDeps = {
  store: KeyValueStore;
  deviceOnline?: () => boolean;
  network?: typeof fetch;
  now?: () => number;
};

const queueKey = (userId: string) => `${PREFIX}${userId}.queue`;
const indexKey = (userKey: string) => `${PREFIX}${userKey}.index`;
const answerKey = (userKey: string, pathWithQuery: string) => `${PREFIX}${userKey}.get:${pathWithQuery}`;

function validRecord(value: unknown): value is CachedAnswer {
  const v = value as Partial<CachedAnswer> | null | undefined;
  return !!v && typeof v.body === "string" && typeof v.savedAt === "number";
}

function validIndex(value: unknown): IndexEntry[] {
  if (!Array.isArray(value)) return [];
  return value.filter((e): e is IndexEntry => !!e && typeof e.key === "string" && typeof e.savedAt === "number");
}

function validQueue(value: unknown): QueuedOp[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (op): op is QueuedOp =>
      !!op &&
      typeof op.id === "string" &&
      typeof op.itemId === "string" &&
      typeof op.variant === "string" &&
      typeof op.createdAt === "string" &&
      (op.kind === "add" || op.kind === "remove"),
  );
}

/** A random UUID, or the time in base 36 and eight random characters where UUIDs are missing. */
export function newOperationId(random: () => number = Math.random): string {
  if (typeof crypto !== "undefined" && typeof crypto.randomUUID === "function") return crypto.randomUUID();
  let tail = "";
  for (let i = 0; i < 8; i++) tail += Math.floor(random() * 36).toString(36);
  return `${Date.now().toString(36)}-${tail}`;
}

function requestParts(input: RequestInfo | URL, init?: RequestInit): { method: string; url: URL } | null {
  try {
    const raw = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const method = init?.method ?? (input instanceof Request ? input.method : "GET");
    return { method, url: new URL(raw, typeof location === "undefined" ? "http://localhost" : location.href) };
  } catch {
    return null;
  }
}

/**
 * Reads the answer's body once for both the saved copy and the caller: the answer's own
 * readers hand out that one text. A clone would tee the stream and make every request the
 * screens send markedly slower, and a rebuilt answer would lose its address and type.
 */
function shareBody(response: Response): Promise<string> {
  const text = Response.prototype.text.call(response) as Promise<string>;
  const readers: Partial<Record<keyof Body, () => Promise<unknown>>> = {
    text: () => text,
    json: async () => JSON.parse(await text),
    arrayBuffer: async () => new TextEncoder().encode(await text).buffer,
    blob: async () => new Blob([await text], { type: response.headers.get("content-type") ?? "" }),
  };
  for (const [name, read] of Object.entries(readers)) Object.defineProperty(response, name, { value: read });
  return text;
}

/** The session answer names its user; a switch keeps it when it belongs to the new user. */
function sessionUserId(record: CachedAnswer | undefined): string | null {
  if (!record) return null;
  try {
    const id = (JSON.parse(record.body) as { user?: { id?: unknown } } | null)?.user?.id;
    return typeof id === "string" ? id : null;
  } catch {
    return null;
  }
}

export function createOffline(deps: OfflineDeps) {
  const { store } = deps;
  const deviceOnline = deps.deviceOnline ?? (() => typeof navigator === "undefined" || navigator.onLine !== false);
  const network: typeof fetch = deps.network ?? ((...args) => fetch(...args));
  const now = deps.now ?? Date.now;
  const state = createOfflineState();

  let user: string | null = null;
  let queue: QueuedOp[] = [];
  let flushing = false;
  // The ids the running flush took; changes queued meanwhile are not among them.
  let inFlight = new Set<string>();
  let runner: Runner | null = null;
  let onFlushed: ((outcome: FlushOutcome) => void) | null = null;
  // Everything that writes the store runs on this chain, so that index updates, deletions
  // after a user switch and queue writes never interleave. A failed step is ignored.
  let chain: Promise<unknown> = Promise.resolve();
  const serial = <T>(step: () => Promise<T>): Promise<T | undefined> => {
    const next = chain.then(step).catch(() => undefined);
    chain = next;
    return next;
  };

  const publish = (patch: Partial<OfflineSnapshot> = {}) => state.update({ pending: queue.length, ...patch });

  const storeQueue = (userId: string, ops: QueuedOp[]) =>
    serial(() => (ops.length ? store.set(queueKey(userId), ops) : store.delete(queueKey(userId))));

  function userKeyFor(path: string): string | null {
    if (path === "/v1/me") return SESSION_USER_KEY;
    return user;
  }

  // Saves waiting on the chain, by record key: a later answer for the same request replaces
  // the waiting one, so that a burst of equal requests writes once.
  type Answer = { status: number; contentType: string; body: Promise<string> };
  const waitingSaves = new Map<string, Answer>();
  // The indexes as last written by this page, which alone writes them (on the chain): a save
  // need not read its index back first.
  const indexes = new Map<string, IndexEntry[]>();

  function save(userKey: string, path: string, answer: Answer): void {
    const key = answerKey(userKey, path);
    const alreadyWaiting = waitingSaves.has(key);
    waitingSaves.set(key, answer);
    if (alreadyWaiting) return;
    void serial(async () => {
      const { status, contentType, body } = waitingSaves.get(key)!;
      waitingSaves.delete(key);
      const text = await body;
      // The copy is written when the page is idle, not in the turn that hands the answer to
      // the screen that asked for it.
      await new Promise((resolve) => setTimeout(resolve, 0));
      // An answer that arrives after its user signed out must not be kept for the next one.
      if (userKey !== SESSION_USER_KEY && userKey !== user) return;
      const savedAt = now();
      await store.set(key, { status, contentType, body: text, savedAt });
      const index = (indexes.get(userKey) ?? validIndex(await store.get(indexKey(userKey)))).filter(
        (e) => e.key !== key,
      );
      index.unshift({ key, savedAt });
      for (const old of index.slice(MAX_CACHED_ANSWERS)) await store.delete(old.key).catch(() => undefined);
      const kept = index.slice(0, MAX_CACHED_ANSWERS);
      indexes.set(userKey, kept);
      await store.set(indexKey(userKey), kept);
    });
  }

  async function forgetAnswers(userKey: string): Promise<void> {
    indexes.delete(userKey);
    for (const entry of validIndex(await store.get(indexKey(userKey)))) {
      await store.delete(entry.key).catch(() => undefined);
    }
    await store.delete(indexKey(userKey));
  }

  /** Any answer proves the network is there: leave offline mode and replay what waits. */
  function reportContact(): void {
    const snapshot = state.getSnapshot();
    if (snapshot.offline || snapshot.savedAt !== null) publish({ offline: false, savedAt: null });
    if (queue.length && !flushing) void instance.flush();
  }

  const cachedFetch: typeof fetch = async (input, init) => {
    const parts = requestParts(input, init);
    const userKey = parts ? userKeyFor(parts.url.pathname) : null;
    if (!parts || !userKey || flushing) return network(input, init);
    const cacheable = isCacheable(parts.method, parts.url.pathname);
    const path = parts.url.pathname + parts.url.search;
    let response: Response;
    try {
      response = await network(input, init);
    } catch (error) {
      if (!cacheable || !isOfflineError(error)) throw error;
      const record = await store.get<CachedAnswer>(answerKey(userKey, path)).catch(() => undefined);
      if (!validRecord(record)) throw error;
      publish({ offline: true, savedAt: record.savedAt });
      const headers = new Headers({ [OFFLINE_HEADER]: "1" });
      if (record.contentType) headers.set("content-type", record.contentType);
      const empty = record.status === 204 || record.status === 205 || record.status === 304;
      return new Response(empty ? null : record.body, { status: record.status, headers });
    }
    reportContact();
    const contentType = response.headers.get("content-type") ?? "";
    if (!cacheable || !response.ok || !contentType.includes("json")) return response;
    save(userKey, path, { status: response.status, contentType, body: shareBody(response) });
    return response;
  };

  const instance = {
    fetch: cachedFetch,
    subscribe: state.subscribe,
    getSnapshot: state.getSnapshot,
    dismissConflicts: state.dismissConflicts,
    setRunner(next: Runner | null) {
      runner = next;
    },
    setOnFlushed(next: ((outcome: FlushOutcome) => void) | null) {
      onFlushed = next;
    },
    user: () => user,

    /** Called after each session read and by sign-out. Resolves once the switch is stored. */
    async setUser(next: string | null): Promise<void> {
      if (next === user) return;
      const previous = user;
      user = next;
      queue = [];
      // At the page's first session read there is no previous user: the session answer that
      // named this one may itself have come from the saved copies, and the banner says so.
      publish(previous === null ? { conflicts: [] } : { offline: false, savedAt: null, conflicts: [], syncing: false });
      await serial(async () => {
        // The device remembers whose answers it keeps, so that a page that starts with another
        // user signed in deletes them just as a switch within one page does.
        const owner = previous ?? readOwner(await store.get(OWNER_KEY).catch(() => undefined));
        if (owner !== null && owner !== next) {
          await forgetAnswers(owner);
          // The session answer may already be the new user's: the session read that led
          // here saved it just before.
          const session = await store.get<CachedAnswer>(answerKey(SESSION_USER_KEY, "/v1/me")).catch(() => undefined);
          if (next === null || sessionUserId(validRecord(session) ? session : undefined) !== next) {
            await forgetAnswers(SESSION_USER_KEY);
          }
        }
        if (next !== null) await store.set(OWNER_KEY, next);
        else await store.delete(OWNER_KEY);
      });
      if (next === null) return;
      const stored = validQueue(await store.get(queueKey(next)).catch(() => undefined));
      if (user !== next) return;
      // Changes queued in this page before the stored queue was read stay behind it.
      queue = [...stored, ...queue];
      publish();
      if (queue.length && deviceOnline()) void instance.flush();
    },

    shouldQueue(): boolean {
      return user !== null && (state.getSnapshot().offline || !deviceOnline());
    },

    /**
     * Queues a change. A change that undoes the last queued one of the same printing removes
     * that one instead: an offline add followed by a remove leaves nothing to send.
     */
    async enqueue(op: Omit<QueuedOp, "id" | "createdAt"> & { id?: string }): Promise<number> {
      const owner = user;
      if (owner === null) return 0;
      const full: QueuedOp = { ...op, id: op.id ?? newOperationId(), createdAt: new Date(now()).toISOString() };
      let last = -1;
      for (let i = queue.length - 1; i >= 0; i--) {
        const q = queue[i]!;
        if (q.itemId === full.itemId && q.variant === full.variant) {
          last = i;
          break;
        }
      }
      // A change the running flush has already taken may be on the server by now; undoing it
      // is a change of its own.
      const taken = flushing && last >= 0 && inFlight.has(queue[last]!.id);
      if (last >= 0 && !taken && queue[last]!.kind !== full.kind) queue = queue.filter((_, i) => i !== last);
      else queue = [...queue, full];
      publish();
      await storeQueue(owner, queue);
      return queue.length;
    },

    /** Replays the queue in order; stops at the first change that finds no network. */
    async flush(): Promise<FlushOutcome | undefined> {
      const owner = user;
      if (flushing || owner === null || queue.length === 0 || !runner) return undefined;
      const run = runner;
      flushing = true;
      const batch = [...queue];
      inFlight = new Set(batch.map((op) => op.id));
      publish({ syncing: true });
      let applied = 0;
      const conflicts: Conflict[] = [];
      let remaining: QueuedOp[] = [];
      try {
        for (let i = 0; i < batch.length; i++) {
          const op = batch[i]!;
          let outcome: RunOutcome;
          try {
            outcome = await run(op);
          } catch (error) {
            outcome = isOfflineError(error) ? "offline" : "rejected";
          }
          if (outcome === "offline") {
            remaining = batch.slice(i);
            break;
          }
          if (outcome === "applied") applied += 1;
          else conflicts.push({ op, reason: outcome });
        }
      } finally {
        flushing = false;
      }
      const taken = inFlight;
      inFlight = new Set();
      // The user changed while this ran: the previous user's stored queue is untouched and
      // replays with the same keys at their next sign-in, which the server answers once.
      if (user !== owner) return { applied, conflicts, remaining: remaining.length };
      queue = [...remaining, ...queue.filter((op) => !taken.has(op.id))];
      const snapshot = state.getSnapshot();
      const patch: Partial<OfflineSnapshot> = { syncing: false, conflicts: [...snapshot.conflicts, ...conflicts] };
      if (applied || conflicts.length) patch.syncedAt = now();
      if (queue.length === 0) Object.assign(patch, { offline: false, savedAt: null });
      publish(patch);
      await storeQueue(owner, queue);
      const outcome = { applied, conflicts, remaining: queue.length };
      onFlushed?.(outcome);
      return outcome;
    },

    /** Resolves when every store write started so far has ended (tests, sign-out). */
    settled: () => chain.then(() => undefined),
  };
  return instance;
}

export type Offline = ReturnType<typeof createOffline>;
