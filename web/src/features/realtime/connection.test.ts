import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { QueryClient } from "@tanstack/react-query";
import {
  HEARTBEAT_DEADLINE_MS,
  RealtimeConnection,
  reconnectDelay,
  socketUrl,
  type SocketLike,
  type TicketAnswer,
} from "./connection";
import { applyFrame, catchUp, liveNotice } from "./frames";
import { boardQueryOptions, offerKeys, offerQueryOptions } from "@/features/board/api";
import { registerRealtimePart } from "@/lib/realtime-parts";

class FakeSocket implements SocketLike {
  readyState = 0;
  sent: unknown[] = [];
  closed: { code?: number; reason?: string } | null = null;
  onopen: SocketLike["onopen"] = null;
  onmessage: SocketLike["onmessage"] = null;
  onclose: SocketLike["onclose"] = null;
  onerror: SocketLike["onerror"] = null;
  constructor(readonly url: string) {}
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close(code?: number, reason?: string) {
    this.closed = { code, reason };
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  receive(frame: unknown) {
    this.onmessage?.({ data: typeof frame === "string" ? frame : JSON.stringify(frame) });
  }
  serverClose(code: number) {
    this.readyState = 3;
    this.onclose?.({ code, reason: "" });
  }
}

function setup(tickets: TicketAnswer[] = []) {
  const sockets: FakeSocket[] = [];
  const frames: unknown[] = [];
  const statuses: string[] = [];
  const fetchTicket = vi.fn(async () => tickets.shift() ?? { ok: true as const, ticket: "t" });
  const connection = new RealtimeConnection({
    apiBase: () => "https://api.example.test",
    fetchTicket,
    openSocket: (url) => {
      const s = new FakeSocket(url);
      sockets.push(s);
      return s;
    },
    onFrame: (f) => frames.push(f),
    onStatus: (s) => statuses.push(s),
    random: () => 0,
  });
  return { connection, sockets, frames, statuses, fetchTicket };
}

async function settle() {
  await vi.advanceTimersByTimeAsync(0);
}

describe("realtime connection", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("connects with the ticket, answers pings and hands other frames on once ready", async () => {
    const { connection, sockets, frames, statuses } = setup([{ ok: true, ticket: "abc", path: "/v1/realtime" }]);
    connection.start();
    await settle();
    expect(sockets[0].url).toBe("wss://api.example.test/v1/realtime?ticket=abc");
    sockets[0].open();
    sockets[0].receive({ type: "ready", data: {} });
    expect(connection.getStatus()).toBe("open");
    expect(sockets[0].sent).toEqual([{ type: "focus", conversationId: null, visible: true }]);
    sockets[0].receive({ type: "ping", data: {} });
    sockets[0].receive("not json");
    sockets[0].receive({ type: "unread.count", data: { notifications: 2, conversations: 1 } });
    expect(sockets[0].sent.at(-1)).toEqual({ type: "pong" });
    expect(frames).toEqual([{ type: "unread.count", data: { notifications: 2, conversations: 1 } }]);
    expect(statuses).toEqual(["connecting", "open"]);
  });

  it("treats a silent server as dead after the heartbeat deadline and reconnects", async () => {
    const { connection, sockets, statuses } = setup();
    connection.start();
    await settle();
    sockets[0].open();
    sockets[0].receive({ type: "ready", data: {} });
    await vi.advanceTimersByTimeAsync(HEARTBEAT_DEADLINE_MS - 1_000);
    sockets[0].receive({ type: "ping", data: {} }); // any frame re-arms the deadline
    await vi.advanceTimersByTimeAsync(HEARTBEAT_DEADLINE_MS - 1);
    expect(sockets[0].closed).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(sockets[0].closed).toEqual({ code: 4001, reason: "heartbeat missed" });
    expect(connection.getStatus()).toBe("reconnecting");
    await vi.advanceTimersByTimeAsync(reconnectDelay(0, () => 0));
    expect(sockets).toHaveLength(2);
    // The closed socket's late close event must not schedule another reconnect.
    sockets[0].serverClose(1006);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sockets).toHaveLength(2);
    expect(statuses).toEqual(["connecting", "open", "reconnecting"]);
  });

  it("stops for good when the session has ended, and retries on other failures", async () => {
    const denied = setup([{ ok: false, status: 401 }]);
    denied.connection.start();
    await settle();
    await vi.advanceTimersByTimeAsync(120_000);
    expect(denied.fetchTicket).toHaveBeenCalledTimes(1);
    expect(denied.connection.getStatus()).toBe("closed");

    const failing = setup([
      { ok: false, status: 503 },
      { ok: false, status: 503 },
    ]);
    failing.connection.start();
    await settle();
    expect(failing.connection.getStatus()).toBe("reconnecting");
    await vi.advanceTimersByTimeAsync(500);
    expect(failing.fetchTicket).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(999);
    expect(failing.fetchTicket).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(failing.sockets).toHaveLength(1);

    const kicked = setup();
    kicked.connection.start();
    await settle();
    kicked.sockets[0].open();
    kicked.sockets[0].serverClose(4401);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(kicked.sockets).toHaveLength(1);
    expect(kicked.connection.getStatus()).toBe("closed");
  });

  it("reconnects at once when the page returns, and resends the watched offers on ready", async () => {
    const { connection, sockets } = setup([{ ok: false, status: 500 }]);
    connection.start();
    await settle();
    connection.reconnectNow();
    await settle();
    expect(sockets).toHaveLength(1);
    sockets[0].open();
    connection.watch(Array.from({ length: 250 }, (_, i) => `o${i % 220}`));
    sockets[0].receive({ type: "ready", data: {} });
    const watch = sockets[0].sent.find((f) => (f as { type: string }).type === "watch") as { offerIds: string[] };
    expect(watch.offerIds).toHaveLength(200);
    expect(new Set(watch.offerIds).size).toBe(200);
    connection.stop();
    expect(sockets[0].closed).toEqual({ code: 1000, reason: "stopped" });
    expect(connection.send({ type: "pong" })).toBe(false);
  });

  it("keeps exactly one socket when the network and the window return while a reconnect waits for its ticket", async () => {
    const waiting: Array<(answer: TicketAnswer) => void> = [];
    const { connection, sockets, fetchTicket } = setup();
    connection.start();
    await settle();
    sockets[0].open();
    sockets[0].receive({ type: "ready", data: {} });
    sockets[0].serverClose(1006);
    fetchTicket.mockImplementation(() => new Promise<TicketAnswer>((resolve) => waiting.push(resolve)));
    await vi.advanceTimersByTimeAsync(reconnectDelay(0, () => 0));
    expect(connection.getStatus()).toBe("reconnecting");
    // The window's online event and the page becoming visible, both while the ticket is out.
    connection.reconnectNow();
    connection.reconnectNow();
    for (const resolve of waiting) resolve({ ok: true, ticket: "t" });
    await settle();
    const live = sockets.filter((s) => s.readyState !== 3);
    expect(live).toHaveLength(1);
    live[0]!.open();
    live[0]!.receive({ type: "ready", data: {} });
    expect(connection.getStatus()).toBe("open");
  });
});

describe("reconnect delay and socket address", () => {
  it.each([
    [0, 0, 500],
    [0, 0.999, 1000],
    [3, 0, 4000],
    [5, 0.5, 22500],
    [6, 0, 15000],
    [12, 0.999, 29985],
  ])("attempt %i with random %f waits %i ms", (attempt, random, expected) => {
    expect(reconnectDelay(attempt, () => random)).toBe(expected);
  });

  it("follows the scheme of the API base", () => {
    expect(socketUrl("http://127.0.0.1:8787", "a b")).toBe("ws://127.0.0.1:8787/v1/realtime?ticket=a+b");
    expect(socketUrl("https://api.quorvel.app", "x", "/v1/other")).toBe("wss://api.quorvel.app/v1/other?ticket=x");
  });
});

describe("frames applied to the cache", () => {
  it("hands a registered part the frames of its types and no others", () => {
    const seen: string[] = [];
    registerRealtimePart({
      frameTypes: ["message.created"],
      applyFrame: (_client, frame) => void seen.push(frame.type),
    });
    for (const type of ["message.created", "typing", "unread.count"]) applyFrame(new QueryClient(), { type, data: {} });
    expect(seen).toEqual(["message.created"]);
  });

  it("puts pushed counters in place and ignores malformed ones", () => {
    const client = new QueryClient();
    applyFrame(client, { type: "unread.count", data: { notifications: 4, conversations: 0 } });
    expect(client.getQueryData(["notifications", "unread-count"])).toBe(4);
    expect(client.getQueryData(["conversations", "unread-count"])).toBe(0);
    applyFrame(client, { type: "unread.count", data: { notifications: "7", conversations: -1 } });
    expect(client.getQueryData(["notifications", "unread-count"])).toBe(4);
    expect(client.getQueryData(["conversations", "unread-count"])).toBe(0);
  });

  it("marks the families a notification touches as stale", () => {
    const client = new QueryClient();
    for (const key of [["strikes"], ["notifications", "list"], ["sets", "s1"], ["matches"]])
      client.setQueryData(key, 1);
    applyFrame(client, { type: "notification.created", data: { type: "sale_strike" } });
    const stale = (key: unknown[]) => client.getQueryState(key)?.isInvalidated;
    expect([stale(["strikes"]), stale(["notifications", "list"]), stale(["sets", "s1"]), stale(["matches"])]).toEqual([
      true,
      true,
      false,
      true,
    ]);
  });
});

describe("live notices", () => {
  it.each([
    [{ type: "notification.created", data: { type: "sale_strike" } }, "You received a strike for a sale."],
    [
      { type: "notification.created", data: { type: "offer_new", data: { message: "Ana made an offer" } } },
      "Ana made an offer",
    ],
    [{ type: "notification.created", data: { type: "offer_new" } }, "You have a new notification."],
    [{ type: "unread.count", data: { notifications: 1 } }, null],
  ])("%j shows %s", (frame, expected) => {
    expect(liveNotice(frame)).toBe(expected);
  });
});

describe("frames and the screens' cache keys", () => {
  it("refresh an open offer page and the board, on their frames and after a reconnect", () => {
    const client = new QueryClient();
    const offer = offerQueryOptions("o1").queryKey;
    const board = boardQueryOptions({}).queryKey;
    const history = offerKeys.history("o1");
    const stale = (key: readonly unknown[]) => client.getQueryState(key)?.isInvalidated ?? false;
    const fill = () => {
      for (const key of [offer, board, history]) client.setQueryData(key, { pages: [] });
    };
    const cases: Array<[string, () => void, boolean[]]> = [
      [
        "offer.state",
        () => applyFrame(client, { type: "offer.state", data: { offerId: "o1", state: "sold" } }),
        [true, false, true],
      ],
      [
        "offer.history",
        () => applyFrame(client, { type: "offer.history", data: { offerId: "o1" } }),
        [false, false, true],
      ],
      ["catch-up", () => catchUp(client), [true, true, true]],
    ];
    for (const [name, act, expected] of cases) {
      fill();
      act();
      expect([stale(offer), stale(board), stale(history)], name).toEqual(expected);
    }
  });
});

describe("window title", () => {
  it.each([
    ["Quorvel", 0, "Quorvel"],
    ["Quorvel", 3, "(3) Quorvel"],
    ["(3) Quorvel", 12, "(12) Quorvel"],
    ["(99+) Quorvel", 0, "Quorvel"],
    ["Quorvel", 100, "(99+) Quorvel"],
  ])("%s with %i unread reads %s", async (title, unread, expected) => {
    const { titleWithUnread } = await import("./realtime-connection");
    expect(titleWithUnread(title, unread)).toBe(expected);
  });
});
