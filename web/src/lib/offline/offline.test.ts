import { beforeEach, describe, expect, it, vi } from "vitest";
import { createKeyValueStore, type KeyValueStore } from "./kv-store";
import { createOffline, MAX_CACHED_ANSWERS, OFFLINE_HEADER, type RunOutcome } from "./offline";
import type { QueuedOp } from "./offline-state";

const API = "https://api.test";
const json = (value: unknown, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { "content-type": "application/json" } });
const noNetwork = () => Promise.reject(new TypeError("Failed to fetch"));

/** A store whose writes can be inspected, on the memory backend. */
function memoryStore(): KeyValueStore & { keys(): Promise<string[]> } {
  const store = createKeyValueStore({ indexedDB: null, localStorage: null });
  const written = new Set<string>();
  return {
    get: store.get,
    set(key, value) {
      written.add(key);
      return store.set(key, value);
    },
    delete(key) {
      written.delete(key);
      return store.delete(key);
    },
    keys: async () => [...written].sort(),
  };
}

/** An IndexedDB whose open fails the given way. */
function failingIndexedDb(how: "error" | "blocked"): IDBFactory {
  const open = vi.fn(() => {
    const request = {} as IDBOpenDBRequest & Record<string, unknown>;
    queueMicrotask(() => {
      if (how === "blocked") (request.onblocked as () => void)();
      else {
        Object.assign(request, { error: new DOMException("denied", "UnknownError") });
        (request.onerror as () => void)();
      }
    });
    return request;
  });
  return { open } as unknown as IDBFactory;
}

describe("key-value store", () => {
  beforeEach(() => localStorage.clear());

  it.each(["error", "blocked"] as const)(
    "moves to local storage for good when IndexedDB fails (%s) and carries out that operation there",
    async (how) => {
      const idb = failingIndexedDb(how);
      const store = createKeyValueStore({ indexedDB: idb, localStorage });
      expect(store.backend()).toBe("indexeddb");
      await store.set("quorvel.offline.u1.queue", [{ id: "a" }]);
      expect(store.backend()).toBe("local");
      expect(JSON.parse(localStorage.getItem("quorvel.offline.u1.queue")!)).toEqual([{ id: "a" }]);
      expect(await store.get("quorvel.offline.u1.queue")).toEqual([{ id: "a" }]);
      expect(idb.open).toHaveBeenCalledTimes(1);
    },
  );

  it("falls back to memory without local storage, keeping copies, and reads damaged text as absent", async () => {
    const store = createKeyValueStore({ indexedDB: failingIndexedDb("error"), localStorage: null });
    const value = { list: [1] };
    await store.set("k", value);
    value.list.push(2);
    expect(store.backend()).toBe("memory");
    expect(await store.get("k")).toEqual({ list: [1] });

    localStorage.setItem("bad", "{not json");
    expect(await createKeyValueStore({ indexedDB: null, localStorage }).get("bad")).toBeUndefined();
  });
});

type Harness = ReturnType<typeof harness>;

function harness(options: { online?: boolean } = {}) {
  const store = memoryStore();
  let clock = 1_000;
  const network = vi.fn<typeof fetch>(async () => json({ ok: true }));
  const device = { online: options.online ?? true };
  const offline = createOffline({ store, network, deviceOnline: () => device.online, now: () => clock++ });
  const get = (path: string) => offline.fetch(`${API}${path}`, { method: "GET" });
  return { store, network, device, offline, get, advance: (ms: number) => (clock += ms) };
}

async function signIn(h: Harness, user = "u1") {
  await h.offline.setUser(user);
  await h.offline.settled();
}

describe("offline answer cache", () => {
  it("serves a saved answer with its status, type, save time and the offline header", async () => {
    const h = harness();
    await signIn(h);
    h.network.mockResolvedValueOnce(json({ items: ["saved"] }));
    await h.get("/v1/inventory/cards?sort=added");
    await h.offline.settled();

    h.network.mockImplementation(noNetwork);
    const answer = await h.get("/v1/inventory/cards?sort=added");
    expect(answer.headers.get(OFFLINE_HEADER)).toBe("1");
    expect(answer.headers.get("content-type")).toBe("application/json");
    expect(await answer.json()).toEqual({ items: ["saved"] });
    const snapshot = h.offline.getSnapshot();
    expect(snapshot.offline).toBe(true);
    expect(typeof snapshot.savedAt).toBe("number");
    expect(h.offline.shouldQueue()).toBe(true);

    // Another query text is another answer; a path off the list is never saved.
    await expect(h.get("/v1/inventory/cards?sort=name")).rejects.toThrow("Failed to fetch");
    await expect(h.get("/v1/board")).rejects.toThrow("Failed to fetch");

    // The next answer from the server ends offline mode.
    h.network.mockImplementation(async () => json({}));
    await h.get("/v1/board");
    expect(h.offline.getSnapshot()).toMatchObject({ offline: false, savedAt: null });
  });

  it.each([
    { reader: "text", read: async (r: Response) => JSON.parse(await r.text()) },
    { reader: "json", read: (r: Response) => r.json() },
    { reader: "arrayBuffer", read: async (r: Response) => JSON.parse(new TextDecoder().decode(await r.arrayBuffer())) },
  ])("hands the caller the whole answer through $reader while saving the same text", async ({ read }) => {
    const h = harness();
    await signIn(h);
    h.network.mockResolvedValueOnce(json({ items: ["a"] }));
    const answer = await h.get("/v1/binders");
    expect(answer.status).toBe(200);
    expect(await read(answer)).toEqual({ items: ["a"] });
    await h.offline.settled();
    expect(await h.store.get("quorvel.offline.u1.get:/v1/binders")).toMatchObject({ body: '{"items":["a"]}' });
  });

  it("keeps the session answer under its own key, and answers of others only for a signed-in user", async () => {
    const h = harness();
    await h.get("/v1/me");
    await h.get("/v1/binders");
    await h.offline.settled();
    expect(await h.store.keys()).toEqual(["quorvel.offline._me.get:/v1/me", "quorvel.offline._me.index"]);
  });

  it("keeps 150 answers per user: the 151st evicts the oldest", async () => {
    const h = harness();
    await signIn(h);
    for (let i = 0; i <= MAX_CACHED_ANSWERS; i++) await h.get(`/v1/binders/b${i}`);
    await h.offline.settled();
    const index = (await h.store.get<{ key: string }[]>("quorvel.offline.u1.index"))!;
    expect(index).toHaveLength(MAX_CACHED_ANSWERS);
    expect(index[0]!.key).toBe(`quorvel.offline.u1.get:/v1/binders/b${MAX_CACHED_ANSWERS}`);
    expect(index.some((e) => e.key.endsWith("/b0"))).toBe(false);
    expect(await h.store.get("quorvel.offline.u1.get:/v1/binders/b0")).toBeUndefined();
    expect(await h.store.get("quorvel.offline.u1.get:/v1/binders/b1")).toBeDefined();
  });

  it("passes on failures that are not about the network, and ignores damaged records", async () => {
    const h = harness();
    await signIn(h);
    await h.store.set("quorvel.offline.u1.get:/v1/binders", { status: 200, body: 42, savedAt: 1 });
    h.network.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(h.get("/v1/binders")).rejects.toThrow("Failed to fetch");
    h.network.mockRejectedValue(new DOMException("aborted", "AbortError"));
    await expect(h.get("/v1/binders/b1")).rejects.toThrow("aborted");
  });
});

const op = (kind: "add" | "remove", itemId = "sv1-1", label?: string) => ({ kind, itemId, variant: "normal", label });

describe("write queue", () => {
  it("cancels an offline add with the following remove, and sends nothing", async () => {
    const h = harness({ online: false });
    await signIn(h);
    const runner = vi.fn(async (_op: QueuedOp): Promise<RunOutcome> => "applied");
    h.offline.setRunner(runner);
    expect(await h.offline.enqueue(op("add"))).toBe(1);
    expect(await h.offline.enqueue(op("add", "sv1-2"))).toBe(2);
    expect(await h.offline.enqueue(op("remove"))).toBe(1);
    h.device.online = true;
    await h.offline.flush();
    expect(runner.mock.calls.map(([o]) => o.itemId)).toEqual(["sv1-2"]);
  });

  it("keeps every change when the network is down though the device says online, then replays each with its own id", async () => {
    const h = harness();
    await signIn(h);
    await h.offline.enqueue(op("add"));
    await h.offline.enqueue(op("add"));
    const sent: string[] = [];
    let up = false;
    h.offline.setRunner(async (o) => {
      if (!up) return "offline";
      sent.push(o.id);
      return "applied";
    });
    expect(await h.offline.flush()).toEqual({ applied: 0, conflicts: [], remaining: 2 });
    expect(h.offline.getSnapshot()).toMatchObject({ pending: 2, syncing: false, syncedAt: 0 });

    up = true;
    const flushed = vi.fn();
    h.offline.setOnFlushed(flushed);
    expect(await h.offline.flush()).toMatchObject({ applied: 2, remaining: 0 });
    expect(new Set(sent).size).toBe(2);
    expect(flushed).toHaveBeenCalledWith({ applied: 2, conflicts: [], remaining: 0 });
    expect(h.offline.getSnapshot().syncedAt).toBeGreaterThan(0);
    expect(await h.store.get("quorvel.offline.u1.queue")).toBeUndefined();
  });

  it("replays a change with the same key after an interrupted flush, and keeps changes queued during a flush", async () => {
    const h = harness();
    await signIn(h);
    await h.offline.enqueue(op("add", "a"));
    await h.offline.enqueue(op("remove", "b"));
    const keys: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    h.offline.setRunner(async (o) => {
      keys.push(`${o.itemId}:${o.id}`);
      if (o.itemId === "b") {
        await gate;
        return "offline";
      }
      return "applied";
    });
    const running = h.offline.flush();
    // A remove of "a" while its add is being sent is a change of its own, not a cancellation.
    await h.offline.enqueue(op("remove", "a"));
    release();
    await running;
    const queued = (await h.store.get<QueuedOp[]>("quorvel.offline.u1.queue"))!;
    expect(queued.map((o) => `${o.kind}:${o.itemId}`)).toEqual(["remove:b", "remove:a"]);

    h.offline.setRunner(async (o) => {
      keys.push(`${o.itemId}:${o.id}`);
      return "applied";
    });
    await h.offline.flush();
    const [, firstB, secondB] = keys;
    expect(firstB).toBe(secondB);
    expect(keys).toHaveLength(4);
  });

  it("reports refused changes once as conflicts and drops them", async () => {
    const h = harness();
    await signIn(h);
    await h.offline.enqueue(op("remove", "sold", "Pikachu"));
    await h.offline.enqueue(op("add", "deleted"));
    await h.offline.enqueue(op("add", "bad"));
    const outcomes: Record<string, RunOutcome> = { sold: "not_owned", deleted: "gone", bad: "rejected" };
    h.offline.setRunner(async (o) => outcomes[o.itemId]!);
    await h.offline.flush();
    const s = h.offline.getSnapshot();
    expect(s.conflicts.map((c) => [c.op.label ?? c.op.itemId, c.reason])).toEqual([
      ["Pikachu", "not_owned"],
      ["deleted", "gone"],
      ["bad", "rejected"],
    ]);
    expect(s.pending).toBe(0);
    expect(await h.offline.flush()).toBeUndefined();
  });

  it("a replay's own requests bypass the saved answers", async () => {
    const h = harness();
    await signIn(h);
    await h.get("/v1/inventory/items/sv1-1/lots");
    await h.offline.settled();
    await h.offline.enqueue(op("remove"));
    h.network.mockImplementation(noNetwork);
    h.offline.setRunner(async () => {
      try {
        await h.get("/v1/inventory/items/sv1-1/lots");
        return "applied";
      } catch {
        return "offline";
      }
    });
    expect(await h.offline.flush()).toMatchObject({ applied: 0, remaining: 1 });
  });

  it("starts a replay on the first answer from the network", async () => {
    const h = harness();
    await signIn(h);
    h.offline.setRunner(async () => "offline");
    await h.offline.enqueue(op("add"));
    const runner = vi.fn(async (): Promise<RunOutcome> => "applied");
    h.offline.setRunner(runner);
    await h.get("/v1/binders");
    await vi.waitFor(() => expect(h.offline.getSnapshot().pending).toBe(0));
    expect(runner).toHaveBeenCalledTimes(1);
  });
});

describe("user switch", () => {
  it("deletes the previous user's answers and session answer but keeps their queue for the next sign-in", async () => {
    const h = harness({ online: false });
    await signIn(h, "u1");
    h.network.mockImplementation(async () => json({ user: { id: "u1" } }));
    await h.get("/v1/me");
    await h.get("/v1/binders");
    await h.offline.enqueue(op("add"));
    await h.offline.settled();

    await signIn(h, "u2");
    expect(h.offline.getSnapshot().pending).toBe(0);
    expect(await h.store.keys()).toEqual(["quorvel.offline.owner", "quorvel.offline.u1.queue"]);

    await signIn(h, "u1");
    expect(h.offline.getSnapshot().pending).toBe(1);
  });

  it.each([
    { who: "another user", next: "u2", kept: false },
    { who: "the same user", next: "u1", kept: true },
  ])("a fresh page signed in as $who keeps the saved answers only for their owner", async ({ next, kept }) => {
    const first = harness();
    await signIn(first, "u1");
    first.network.mockImplementation(async () => json({ user: { id: "u1" } }));
    await first.get("/v1/me");
    await first.get("/v1/binders");
    await first.offline.enqueue(op("add"));
    await first.offline.settled();

    // The program restarts: a new page on the same device store, whose first session read
    // already saved the new user's session answer.
    const network = vi.fn<typeof fetch>(async () => json({ user: { id: next } }));
    const page = createOffline({ store: first.store, network, deviceOnline: () => false });
    await page.fetch(`${API}/v1/me`, { method: "GET" });
    await page.setUser(next);
    await page.settled();

    const keys = await first.store.keys();
    expect(keys.includes("quorvel.offline.u1.get:/v1/binders")).toBe(kept);
    expect(keys).toContain("quorvel.offline.u1.queue");
    expect(keys).toContain("quorvel.offline._me.get:/v1/me");
    expect(await first.store.get("quorvel.offline.owner")).toBe(next);
  });

  it("keeps the session answer when it already names the new user", async () => {
    const h = harness();
    await signIn(h, "u1");
    h.network.mockImplementation(async () => json({ user: { id: "u2" } }));
    await h.get("/v1/me");
    await h.offline.settled();
    await signIn(h, "u2");
    expect(await h.store.get("quorvel.offline._me.get:/v1/me")).toBeDefined();
  });

  it("drops stored queue entries that are not changes", async () => {
    const h = harness({ online: false });
    await h.store.set("quorvel.offline.u1.queue", [
      { id: "1", kind: "add", itemId: "a", variant: "normal", createdAt: "2026-01-01T00:00:00Z" },
      { id: "2", kind: "move", itemId: "a", variant: "normal", createdAt: "2026-01-01T00:00:00Z" },
      { id: 3, kind: "add", itemId: "a", variant: "normal", createdAt: "2026-01-01T00:00:00Z" },
      null,
    ]);
    await signIn(h, "u1");
    expect(h.offline.getSnapshot().pending).toBe(1);
  });
});

describe("quick add and remove", () => {
  it("queues offline at once, sends online, queues on a lost request with the same id, and reports refusals", async () => {
    const { quickChange, QuickChangeError } = await import("./index");
    const h = harness({ online: false });
    await signIn(h);
    const sent: QueuedOp[] = [];
    const run = vi.fn(async (o: QueuedOp): Promise<RunOutcome> => {
      sent.push(o);
      return "applied";
    });
    const change = { kind: "add" as const, itemId: "sv1-1", variant: "normal", label: "Pikachu" };

    expect(await quickChange(change, h.offline, run)).toBe("queued");
    expect(run).not.toHaveBeenCalled();

    h.device.online = true;
    h.offline.setRunner(async () => "offline");
    await h.offline.flush();
    // Back online: the press goes to the server, not to the queue.
    expect(await quickChange(change, h.offline, run)).toBe("applied");

    run.mockImplementationOnce(async (o) => {
      sent.push(o);
      return "offline";
    });
    expect(await quickChange({ ...change, itemId: "sv1-2" }, h.offline, run)).toBe("queued");
    const queued = (await h.store.get<QueuedOp[]>("quorvel.offline.u1.queue"))!;
    expect(queued.at(-1)!.id).toBe(sent.at(-1)!.id);

    run.mockImplementationOnce(async () => "not_owned");
    await expect(quickChange({ ...change, kind: "remove" }, h.offline, run)).rejects.toEqual(
      new QuickChangeError("not_owned"),
    );
  });
});

describe("the lot a replayed remove takes from", () => {
  it("is the newest lot of the variant with a copy that is not reserved", async () => {
    const { lotToRemoveFrom } = await import("./runner");
    const lot = (id: string, variant: string, quantity: number, reservedQuantity: number, createdAt: string) =>
      ({ id, variant, quantity, reservedQuantity, createdAt }) as Parameters<typeof lotToRemoveFrom>[0][number];
    const lots = [
      lot("old", "normal", 2, 0, "2026-01-01T00:00:00.000Z"),
      lot("reserved", "normal", 1, 1, "2026-03-01T00:00:00.000Z"),
      lot("holo", "holo", 1, 0, "2026-04-01T00:00:00.000Z"),
      lot("new", "normal", 1, 0, "2026-02-01T00:00:00.000Z"),
    ];
    expect(lotToRemoveFrom(lots, "normal")?.id).toBe("new");
    expect(lotToRemoveFrom(lots.slice(1, 2), "normal")).toBeNull();
  });
});

describe("offline start", () => {
  it("keeps showing saved data when the first session read names the user from the saved copy", async () => {
    const h = harness();
    h.network.mockResolvedValueOnce(json({ user: { id: "u1" } }));
    await h.get("/v1/me");
    await h.offline.settled();
    h.network.mockImplementation(noNetwork);
    await h.get("/v1/me");
    await signIn(h, "u1");
    expect(h.offline.getSnapshot()).toMatchObject({ offline: true });
    expect(h.offline.shouldQueue()).toBe(true);
  });
});
