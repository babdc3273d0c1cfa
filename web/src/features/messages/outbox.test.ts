import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ApiError } from "@/lib/api/client";
import { createKeyValueStore } from "@/lib/offline/kv-store";
import {
  OUTBOX_STORAGE_PREFIX,
  flushOutbox,
  newClientId,
  outbox,
  resetOutboxForTests,
  sendEntry,
  transition,
  type OutboxEvent,
  type OutboxMessage,
  type OutboxStatus,
  type SendDeps,
} from "./outbox";

const entry = (clientId: string, extra: Partial<OutboxMessage> = {}): OutboxMessage => ({
  clientId,
  conversationId: "c1",
  createdAt: `2026-12-12T10:00:0${clientId.slice(-1)}Z`,
  input: { kind: "text", clientId, body: `text ${clientId}` },
  preview: `text ${clientId}`,
  status: "sending",
  error: null,
  ...extra,
});

function deps(post: SendDeps<{ id: string }>["post"], online = true) {
  const delivered: string[] = [];
  return {
    delivered,
    deps: { post, delivered: (m: { id: string }) => delivered.push(m.id), online: () => online } satisfies SendDeps<{
      id: string;
    }>,
  };
}

beforeEach(() => {
  resetOutboxForTests();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe("outbox status", () => {
  const all: OutboxStatus[] = ["queued", "sending", "failed"];
  const allowed: Record<OutboxEvent, [OutboxStatus, OutboxStatus]> = {
    timeout: ["sending", "failed"],
    error: ["sending", "failed"],
    offline: ["sending", "queued"],
    online: ["queued", "sending"],
    retry: ["failed", "sending"],
  };
  it("moves only along the allowed pairs and keeps an error only while failed", () => {
    for (const [event, [from, to]] of Object.entries(allowed) as Array<[OutboxEvent, [OutboxStatus, OutboxStatus]]>) {
      for (const status of all) {
        const next = transition(
          entry("k-00000001", { status, error: status === "failed" ? { code: "x" } : null }),
          event,
          { code: "boom" },
        );
        expect(next.status, `${event} from ${status}`).toBe(status === from ? to : status);
        expect(next.error === null, `${event} from ${status}`).toBe(next.status !== "failed");
      }
    }
  });

  it("makes client ids the server accepts", () => {
    expect(newClientId()).toMatch(/^[A-Za-z0-9-]{8,64}$/);
    expect(newClientId()).not.toBe(newClientId());
  });
});

describe("outbox store", () => {
  it("adds a client id once and forgets the stored key when empty", async () => {
    await outbox.load("u1");
    outbox.add(entry("k-00000001"));
    outbox.add(entry("k-00000001", { preview: "again" }));
    expect(outbox.get("c1").map((x) => x.preview)).toEqual(["text k-00000001"]);
    await outbox.settled();
    expect(JSON.parse(localStorage.getItem(`${OUTBOX_STORAGE_PREFIX}u1`)!)).toHaveLength(1);
    outbox.remove("c1", "k-00000001");
    await outbox.settled();
    expect(localStorage.getItem(`${OUTBOX_STORAGE_PREFIX}u1`)).toBeNull();
  });

  it("moves messages queued by an older version under the local-storage key into the store", async () => {
    const store = createKeyValueStore({ indexedDB: null, localStorage: null });
    resetOutboxForTests(store);
    await store.set(`${OUTBOX_STORAGE_PREFIX}u1`, [entry("k-00000001", { status: "queued" })]);
    localStorage.setItem(
      `${OUTBOX_STORAGE_PREFIX}u1`,
      JSON.stringify([entry("k-00000001"), entry("k-00000002", { status: "queued" })]),
    );
    // A message typed while the stored ones are read must not overwrite them.
    const loading = outbox.load("u1");
    outbox.add(entry("k-00000003", { status: "queued" }));
    await loading;
    await outbox.settled();
    const stored = await store.get<OutboxMessage[]>(`${OUTBOX_STORAGE_PREFIX}u1`);
    expect(stored?.map((x) => x.clientId)).toEqual(["k-00000001", "k-00000002", "k-00000003"]);
    expect(localStorage.getItem(`${OUTBOX_STORAGE_PREFIX}u1`)).toBeNull();
  });

  it("restores after a restart: sending comes back queued, failed stays failed, damaged entries are dropped", async () => {
    localStorage.setItem(
      `${OUTBOX_STORAGE_PREFIX}u1`,
      JSON.stringify([
        entry("k-00000001", { status: "sending" }),
        entry("k-00000002", { status: "failed", error: { code: "blocked" } }),
        { clientId: "k-00000003", conversationId: "c1" },
        entry("k-00000004", { input: { kind: "text", clientId: "other-id-1", body: "x" } }),
      ]),
    );
    await outbox.load("u1");
    expect(outbox.get("c1").map((x) => [x.clientId, x.status, x.error?.code ?? null])).toEqual([
      ["k-00000001", "queued", null],
      ["k-00000002", "failed", "blocked"],
    ]);
    // Another user on the same machine never sees these.
    await outbox.load("u2");
    expect(outbox.all()).toEqual([]);
  });

  it("ignores a stored value that is not JSON", async () => {
    localStorage.setItem(`${OUTBOX_STORAGE_PREFIX}u1`, "{oops");
    await outbox.load("u1");
    expect(outbox.all()).toEqual([]);
  });
});

describe("sending", () => {
  beforeEach(() => outbox.load("u1"));

  it("removes a delivered message and hands the server's message on", async () => {
    const { deps: d, delivered } = deps(async () => ({ id: "m1" }));
    outbox.add(entry("k-00000001"));
    await sendEntry(entry("k-00000001"), d);
    expect(outbox.get("c1")).toEqual([]);
    expect(delivered).toEqual(["m1"]);
  });

  it.each([
    ["a network failure while offline queues it again", new ApiError("down", "network", 503), false, "queued", null],
    ["a network failure while online fails it", new ApiError("down", "network", 503), true, "failed", "network"],
    ["a refusal fails it with the server's code", new ApiError("no", "blocked", 403), true, "failed", "blocked"],
    ["a thrown fetch counts as network", new TypeError("fetch failed"), true, "failed", "network"],
  ])("%s", async (_name, error, online, status, code) => {
    const { deps: d } = deps(async () => {
      throw error;
    }, online);
    outbox.add(entry("k-00000001"));
    await sendEntry(entry("k-00000001"), d);
    expect(outbox.get("c1").map((x) => [x.status, x.error?.code ?? null])).toEqual([[status, code]]);
  });

  it("marks a send without answer failed after the time-out, and a late answer still clears it", async () => {
    vi.useFakeTimers();
    let answer!: (m: { id: string }) => void;
    const { deps: d, delivered } = deps(() => new Promise((resolve) => (answer = resolve)));
    outbox.add(entry("k-00000001"));
    const sending = sendEntry(entry("k-00000001"), { ...d, timeoutMs: 15_000 });
    vi.advanceTimersByTime(15_000);
    expect(outbox.get("c1")[0]!.status).toBe("failed");
    expect(outbox.get("c1")[0]!.error?.code).toBe("timeout");
    answer({ id: "m1" });
    await sending;
    expect(outbox.get("c1")).toEqual([]);
    expect(delivered).toEqual(["m1"]);
  });

  it("flushes queued messages one at a time in the order written, with their own client ids", async () => {
    const order: string[] = [];
    let inFlight = 0;
    const { deps: d } = deps(async (_c, input) => {
      inFlight++;
      expect(inFlight).toBe(1);
      await new Promise((r) => setTimeout(r, 1));
      order.push(input.clientId);
      inFlight--;
      return { id: `m-${input.clientId}` };
    });
    outbox.add(entry("k-00000002", { status: "queued" }));
    outbox.add(entry("k-00000001", { status: "queued", conversationId: "c2" }));
    outbox.add(entry("k-00000003", { status: "failed", error: { code: "blocked" } }));
    const first = flushOutbox(d);
    // A second flush asked for meanwhile joins the running one instead of sending twice.
    const second = flushOutbox(d);
    await Promise.all([first, second]);
    expect(order).toEqual(["k-00000001", "k-00000002"]);
    expect(outbox.all().map((x) => x.clientId)).toEqual(["k-00000003"]);
  });

  it("flushes again after a flush that found nothing to send", async () => {
    const post = vi.fn(async () => ({ id: "m" }));
    const { deps: d } = deps(post);
    await flushOutbox(d);
    outbox.add(entry("k-00000001", { status: "queued" }));
    await flushOutbox(d);
    expect(post).toHaveBeenCalledTimes(1);
    expect(outbox.all()).toEqual([]);
  });

  it("stops flushing when the device goes offline", async () => {
    const post = vi.fn(async () => ({ id: "m" }));
    const { deps: d } = deps(post, false);
    outbox.add(entry("k-00000001", { status: "queued" }));
    await flushOutbox(d);
    expect(post).not.toHaveBeenCalled();
    expect(outbox.get("c1")[0]!.status).toBe("queued");
  });
});
